#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>

#include "platform/random.h"

namespace platform {

bool secureRandom(void* into, size_t n) {
  auto* at = static_cast<unsigned char*>(into);
  while (n > 0) {
    // BCryptGenRandom takes a ULONG length.
    const auto chunk = static_cast<ULONG>(std::min<size_t>(n, 1u << 30));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, at, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    at += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace platform
