/*
 * Does file work through the wide Windows calls, turning UTF-8 paths into UTF-16 on the way in and
 * system error codes into messages on the way out. Handles are opened and closed within one call,
 * so no state is kept between calls. makePrivateFolder relies on privateFolderProblem for its
 * refusals and on makeFolder for the creation.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/utf16.h"
#include "platform/syserr.h"

namespace platform {

const char kPathSeparator = '\\';

pathResult exePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {"", "cannot find executable path: " + systemMessage(GetLastError())};
    // A result equal to the buffer's size means the path was cut off, so the buffer doubles and
    // the call is repeated: 260, 520 and so on up to 33280, the last size tried.
    if (n < buf.size()) {
      buf.resize(n);
      return {toUtf8(buf), ""};
    }
    if (buf.size() > 32768) return {"", "cannot find executable path: path too long"};
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> readFile(const std::string& path) {
  // Sharing for writing lets the file be read while another handle has it open for writing.
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      CloseHandle(h);
      return std::nullopt;
    }
    // A successful read of 0 bytes is the end of the file.
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

std::string writeFile(const std::string& path, const std::string& data, unsigned) {
  // CREATE_ALWAYS empties an existing file, and the share mode 0 keeps others from opening it
  // until the handle is closed.
  HANDLE h =
      CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "open " + path + ": " + systemMessage(GetLastError());
  size_t off = 0;
  while (off < data.size()) {
    // WriteFile counts in 32 bits, so the data goes out in pieces of at most 1 MiB.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - off, 1 << 20));
    DWORD put = 0;
    if (!WriteFile(h, data.data() + off, chunk, &put, nullptr) || put == 0) {
      // The message is made before CloseHandle, which could replace the last error.
      std::string msg = "write " + path + ": " + systemMessage(GetLastError());
      CloseHandle(h);
      return msg;
    }
    off += put;
  }
  if (!CloseHandle(h)) return "close " + path + ": " + systemMessage(GetLastError());
  return {};
}

std::string flushFile(const std::string& path) {
  // FlushFileBuffers needs a handle with write access; OPEN_EXISTING leaves the content as it is.
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "open " + path + ": " + systemMessage(GetLastError());
  std::string err;
  if (!FlushFileBuffers(h)) err = "flush " + path + ": " + systemMessage(GetLastError());
  CloseHandle(h);
  return err;
}

std::string renameFile(const std::string& from, const std::string& to) {
  // Write-through makes the call return only once the move is on the disk. Copying is not allowed
  // here, so a move to another volume fails.
  if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return "rename " + from + " " + to + ": " + systemMessage(GetLastError());
  return {};
}

std::string removeFile(const std::string& path) {
  if (!DeleteFileW(toWide(path).c_str())) return "remove " + path + ": " + systemMessage(GetLastError());
  return {};
}

// A folder under the user's own profile is closed to other users by its inherited access list, so only
// a link (a symbolic link or a junction, both reparse points) and a file are refused here.
std::string privateFolderProblem(const std::string& path) {
  const DWORD attrs = GetFileAttributesW(toWide(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
    return path + ": " + systemMessage(err);
  }
  // Tested before the folder attribute, because a junction carries both and would otherwise pass
  // as a folder.
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return path + " is a link: refused";
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return path + " is not a folder";
  return {};
}

std::string makePrivateFolder(const std::string& path) {
  // The first check stops before anything is made when a link or a file is in the way; a missing
  // path passes it. The second judges what is there once makeFolder has returned.
  if (std::string problem = privateFolderProblem(path); !problem.empty()) return problem;
  if (std::string err = makeFolder(path); !err.empty()) return err;
  return privateFolderProblem(path);
}

}  // namespace platform
