#include <windows.h>

#include "platform/env.h"
#include "platform/utf16.h"

namespace platform {
// GetEnvironmentVariableW matches names without regard to case, as Windows users expect.
std::optional<std::string> getEnv(const std::string& name) {
  std::wstring wname = toWide(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring buf(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  buf.resize(got);
  return toUtf8(buf);
}
}  // namespace platform
