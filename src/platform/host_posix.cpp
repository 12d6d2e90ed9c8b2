/*
 * Asks gethostname, keeping the zeroed buffer's last byte back as terminator.
 */
#include <unistd.h>

#include "platform/host.h"

namespace platform {
std::string hostName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}
}  // namespace platform
