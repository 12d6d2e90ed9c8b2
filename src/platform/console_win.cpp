#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/utf16.h"

namespace platform {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

BOOL WINAPI onCtrl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interruptFlag->exchange(true)) ExitProcess(130);
  return TRUE;
}

void writeAll(DWORD which, std::string_view bytes) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    // A console shows UTF-16 whatever its code page; the user's code page is left as it was.
    std::wstring wide = toWide(bytes);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD n = 0;
      const auto chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 1 << 14));
      if (!WriteConsoleW(h, rest.data(), chunk, &n, nullptr) || n == 0) return;
      rest.remove_prefix(n);
    }
    return;
  }
  // A file or a pipe gets the UTF-8 bytes as they are.
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 16));
    if (!WriteFile(h, bytes.data(), chunk, &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

}  // namespace

std::vector<std::string> programArgs(int, char**) {
  std::vector<std::string> out;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return out;
  for (int i = 1; i < n; i++) out.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return out;
}

void prepareConsole() {
  // Nothing to set: a console is written in UTF-16, files and pipes in UTF-8.
}

bool stdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void writeOut(std::string_view bytes) {
  writeAll(STD_OUTPUT_HANDLE, bytes);
}

void writeErr(std::string_view bytes) {
  writeAll(STD_ERROR_HANDLE, bytes);
}

std::string_view lineEnd() {
  return "\r\n";
}

void catchInterrupt(std::atomic<bool>& flag) {
  interruptFlag = &flag;
  SetConsoleCtrlHandler(onCtrl, TRUE);
}

}  // namespace platform
