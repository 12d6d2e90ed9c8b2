#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iostream>

#include "platform/env.h"
#include "support/test_support.h"

using namespace std::chrono;

namespace {

// Local reading minus its offset must give back the UTC reading, whatever zone the machine is in.
void expectConsistent(sys_seconds utc) {
  wallTime w = platform::localTimeOf(utc + 400ms);
  ASSERT_NE(w.year, 0) << "conversion failed";
  EXPECT_EQ(w.offsetMinutes % 15, 0);
  EXPECT_LE(std::abs(w.offsetMinutes), 14 * 60);
  sys_seconds local = sys_days{year{w.year} / w.month / w.day} + hours{w.hour} + minutes{w.minute} + seconds{w.second};
  EXPECT_EQ((local - minutes{w.offsetMinutes}).time_since_epoch().count(), utc.time_since_epoch().count());
}

}  // namespace

// ctest runs this in Newfoundland's zone (tests/CMakeLists.txt), a half-hour offset west of UTC with
// daylight saving, so a wrong sign or lost minutes cannot hide behind a UTC machine's zero.
const char* const kTestZone = "NST3:30NDT,M3.2.0,M11.1.0";

TEST(LocalTime, ReadingMinusOffsetIsUtc) {
  struct {
    sys_seconds utc;
    int offsetInTestZone;
  } cases[] = {
      {sys_days{2026y / December / 15} + 12h + 3min + 7s, -210},  // winter
      {sys_days{2026y / July / 1} + 23h + 59min + 59s, -150},     // summer, near midnight
      {sys_days{2028y / February / 29} + 0h, -210},               // leap day, the day before locally
  };
  const bool testZone = platform::getEnv("TZ").value_or("") == kTestZone;
  for (const auto& c : cases) {
    expectConsistent(c.utc);
    if (testZone) {
      EXPECT_EQ(platform::localTimeOf(c.utc).offsetMinutes, c.offsetInTestZone);
    }
  }
  if (!testZone) std::cout << "TZ is not the test zone: offsets checked for consistency only\n";
}

#ifndef _WIN32
// POSIX zones can be chosen per process: check the sign and daylight saving of the offset.
TEST(LocalTime, PosixZoneRules) {
  {
    testsupport::envVar tz("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4");
    tzset();
    wallTime winter = platform::localTimeOf(sys_days{2026y / December / 15} + 12h + 3min + 7s);
    EXPECT_EQ(winter.offsetMinutes, 120);
    EXPECT_EQ(winter.hour, 14);
    EXPECT_EQ(winter.minute, 3);
    EXPECT_EQ(winter.second, 7);
    wallTime summer = platform::localTimeOf(sys_days{2026y / July / 1} + 22h + 30min);
    EXPECT_EQ(summer.offsetMinutes, 180);
    EXPECT_EQ(summer.day, 2);
    EXPECT_EQ(summer.hour, 1);
  }
  {
    testsupport::envVar tz("TZ", "NST3:30");
    tzset();
    EXPECT_EQ(platform::localTimeOf(sys_days{2026y / December / 15}).offsetMinutes, -210);
  }
  tzset();  // back to the machine's own zone
}
#endif
