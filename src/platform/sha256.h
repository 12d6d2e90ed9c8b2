// SHA-256 of a byte string, through the system's own crypto (CNG on Windows, libcrypto on Linux).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
using sha256Bytes = std::array<uint8_t, 32>;
// The digest; empty when the system cannot compute it.
std::optional<sha256Bytes> sha256Digest(std::string_view data);
// The digest as 64 lower-case hexadecimal digits; empty when the system cannot compute it.
std::string sha256Hex(std::string_view data);
}  // namespace platform
