/*
 * Breaks a moment into local calendar fields; if localtime_r fails, the caller gets a default
 * wallTime.
 */
#include <time.h>

#include "platform/local_time.h"

namespace platform {
wallTime localTimeOf(std::chrono::system_clock::time_point t) {
  // floor rounds towards the past: half a second before 1970 is second -1, not 0.
  time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  struct tm tm {};
  wallTime w;
  if (!localtime_r(&secs, &tm)) return w;
  w.year = tm.tm_year + 1900;
  w.month = tm.tm_mon + 1;
  w.day = tm.tm_mday;
  w.hour = tm.tm_hour;
  w.minute = tm.tm_min;
  w.second = tm.tm_sec;
  w.offsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return w;
}
}  // namespace platform
