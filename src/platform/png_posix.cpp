// The native build paints no pictures, so it encodes none.
#include "platform/png.h"

namespace platform {

std::string encodePng(const uint8_t*, int, int, int) {
  return {};
}

}  // namespace platform
