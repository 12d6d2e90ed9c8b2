#include <sys/random.h>

#include <cerrno>

#include "platform/random.h"

namespace platform {

bool secureRandom(void* into, size_t n) {
  auto* at = static_cast<unsigned char*>(into);
  while (n > 0) {
    // Blocks only until the kernel's pool is first ready, at boot; a large request may come back short.
    const ssize_t got = getrandom(at, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace platform
