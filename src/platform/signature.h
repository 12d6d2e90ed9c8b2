// ECDSA P-256 signatures over SHA-256, checked with the system's own crypto (CNG on Windows,
// libcrypto on Linux).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using p256Key = std::array<uint8_t, 64>;        // the public point: X then Y, big-endian
using p256Signature = std::array<uint8_t, 64>;  // r then s, big-endian

// True only when the signature verifies; a key the system refuses counts as not verifying.
bool verifyP256(const p256Key& key, std::string_view message, const p256Signature& sig);

}  // namespace platform
