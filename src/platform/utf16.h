// UTF-8 inside the program, UTF-16 only at the Win32 boundary.
#pragma once

#include <string>
#include <string_view>

namespace platform {
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
}  // namespace platform
