/*
 * Adds this process's kernel and user times, each a 64-bit count of 100-nanosecond units in two
 * halves: 25,000,000 units are 2.5 seconds.
 */
#include <windows.h>

#include "platform/cpu_time.h"

namespace platform {
double processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto toSeconds = [](const FILETIME& f) {
    return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
  };
  return toSeconds(kernel) + toSeconds(user);
}
}  // namespace platform
