/*
 * Adds the user and system time that getrusage reports, whole seconds and microseconds summed
 * apart and then joined.
 */
#include <sys/resource.h>

#include "platform/cpu_time.h"

namespace platform {
double processCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
}  // namespace platform
