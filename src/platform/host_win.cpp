/*
 * Asks for the DNS host name in UTF-16; on success n is its length without the terminator.
 */
#include <windows.h>

#include "platform/host.h"
#include "platform/utf16.h"

namespace platform {
std::string hostName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 64] = {};
  DWORD n = sizeof buf / sizeof buf[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, buf, &n)) return {};
  return toUtf8(std::wstring_view(buf, n));
}
}  // namespace platform
