#include <windows.h>

#include "platform/process.h"
#include "platform/syserr.h"
#include "platform/utf16.h"

namespace platform {

std::string startProcess(const std::string& exe, const std::string& workDir) {
  std::wstring app = toWide(exe);
  std::wstring dir = toWide(workDir);
  // The command line is only the quoted program path; CreateProcessW may write into its buffer.
  std::wstring cmd = L"\"" + app + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                      &si, &pi))
    return "start " + exe + ": " + systemMessage(GetLastError());
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace platform
