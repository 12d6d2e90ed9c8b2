/*
 * Writes a digest as text, the high four bits of each byte first: 0xA7 becomes "a7".
 */
#include "platform/sha256.h"

namespace platform {

std::string sha256Hex(std::string_view data) {
  auto digest = sha256Digest(data);
  if (!digest) return {};
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : *digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace platform
