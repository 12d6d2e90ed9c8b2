#include <windows.h>

#include <cstdint>

#include "platform/local_time.h"

namespace platform {
namespace {
// FILETIME counts 100 ns ticks since 1601-01-01; system_clock counts from 1970-01-01.
constexpr int64_t kTicksTo1970 = 116444736000000000LL;

int64_t ticksOf(const SYSTEMTIME& st) {
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
}  // namespace

wallTime localTimeOf(std::chrono::system_clock::time_point t) {
  auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  uint64_t ticks = static_cast<uint64_t>(secs * 10000000LL + kTicksTo1970);
  FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  wallTime w;
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return w;
  w.year = local.wYear;
  w.month = local.wMonth;
  w.day = local.wDay;
  w.hour = local.wHour;
  w.minute = local.wMinute;
  w.second = local.wSecond;
  // The offset in force at that moment (daylight saving included) is what the conversion applied.
  int64_t diffTicks = ticksOf(local) - ticksOf(utc);
  w.offsetMinutes = static_cast<int>(diffTicks / (60LL * 10000000LL));
  return w;
}
}  // namespace platform
