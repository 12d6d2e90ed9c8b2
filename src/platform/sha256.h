// SHA-256 of a byte string.
#pragma once

#include <string>
#include <string_view>

namespace platform {
// The digest as 64 lower-case hexadecimal digits; empty when the system cannot compute it.
std::string sha256Hex(std::string_view data);
}  // namespace platform
