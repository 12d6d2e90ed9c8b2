/*
 * Turns Windows error codes into trimmed UTF-8 text through one helper, called with the system or
 * a loaded module as message source.
 */
#include <windows.h>

#include "base/text.h"
#include "platform/syserr.h"
#include "platform/utf16.h"

namespace platform {
namespace {

std::string format(DWORD source, HMODULE module, uint32_t code) {
  wchar_t* buf = nullptr;
  // No arguments are passed, so placeholders such as %1 must stay unexpanded. The system allocates
  // the text, hence the address of buf and the LocalFree below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0,
                           reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string msg;
  if (n > 0 && buf) msg = text::trim(toUtf8(std::wstring_view(buf, n)));
  if (buf) LocalFree(buf);
  return msg;
}

}  // namespace

std::string systemMessage(uint32_t code) {
  std::string msg = format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  return msg.empty() ? "error " + std::to_string(code) : msg;
}

std::string moduleMessage(const wchar_t* module, uint32_t code) {
  HMODULE mod = GetModuleHandleW(module);
  return mod ? format(FORMAT_MESSAGE_FROM_HMODULE, mod, code) : "";
}

}  // namespace platform
