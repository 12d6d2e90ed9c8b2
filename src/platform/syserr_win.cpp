#include <windows.h>

#include "base/text.h"
#include "platform/syserr.h"
#include "platform/utf16.h"

namespace platform {
std::string systemMessage(uint32_t code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string msg;
  if (n > 0 && buf) msg = text::trim(toUtf8(std::wstring_view(buf, n)));
  if (buf) LocalFree(buf);
  if (msg.empty()) msg = "error " + std::to_string(code);
  return msg;
}
}  // namespace platform
