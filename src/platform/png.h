// PNG files from 32-bit pixels, by the system's own encoder where it has one.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Rows top to bottom, each `stride` bytes of width pixels in B, G, R, X order (a 32-bit DIB section's);
// the fourth byte is not read. Empty when the platform has no encoder or the encoding fails.
std::string encodePng(const uint8_t* pixels, int width, int height, int stride);

}  // namespace platform
