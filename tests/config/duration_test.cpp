/*
 * Checks durationText in both directions against tables of nanosecond counts. parse hands back a
 * value together with an error text, and an empty error means success. format rounds to whole
 * seconds, so parsing its text does not always give back the starting value.
 */
#include <gtest/gtest.h>

#include "config/duration.h"

using namespace std::chrono;

// Parts add up: 1h2m3s is 3723 s, and 4ms5us6ns adds 4,005,006 ns. The last four rows sit on the
// int64 limits, where the negative side reaches one nanosecond further.
TEST(Duration, ParsesValidTexts) {
  struct {
    const char* in;
    int64_t ns;
  } cases[] = {
      {"5m", 300'000'000'000},
      {"90s", 90'000'000'000},
      {"1h30m", 5'400'000'000'000},
      {"1.5h", 5'400'000'000'000},
      {"0", 0},
      {"-0", 0},
      {"+5s", 5'000'000'000},
      {"-2s", -2'000'000'000},
      {"1h2m3s4ms5us6ns", 3'723'004'005'006},
      {"1µs", 1000},
      {".5s", 500'000'000},
      {"1.s", 1'000'000'000},
      {"0s", 0},
      {"2562047h47m16.854775807s", INT64_MAX},
      {"-2562047h47m16.854775808s", INT64_MIN},
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775808ns", INT64_MIN},
  };
  for (const auto& c : cases) {
    auto r = durationText::parse(c.in);
    EXPECT_EQ(r.error, "") << c.in;
    EXPECT_EQ(r.value.count(), c.ns) << c.in;
  }
}

// Without a minus sign, 2562047h47m16.854775808s is one nanosecond too many. In the last row each
// part is 2^63 ns; their sum, 2^64, would wrap to 0 in 64 bits, so checking the parts alone is not
// enough.
TEST(Duration, RejectsWithClearMessages) {
  struct {
    const char* in;
    const char* msg;
  } cases[] = {
      {"90", "missing unit in duration \"90\""},
      {"5x", "unknown unit \"x\" in duration \"5x\""},
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"s", "invalid duration \"s\""},
      {".s", "invalid duration \".s\""},
      {"5m ", "unknown unit \"m \" in duration \"5m \""},
      {"9999999999999h", "invalid duration \"9999999999999h\""},
      {"2562047h47m16.854775808s", "invalid duration \"2562047h47m16.854775808s\""},
      {"99999999999999999999s", "invalid duration \"99999999999999999999s\""},
      {"9223372036854775808ns9223372036854775808ns",
       "invalid duration \"9223372036854775808ns9223372036854775808ns\""},  // a sum that would wrap
  };
  for (const auto& c : cases) EXPECT_EQ(durationText::parse(c.in).error, c.msg) << c.in;
}

TEST(Duration, FormatsRoundedToSeconds) {
  struct {
    int64_t ns;
    const char* want;
  } cases[] = {
      {3'605'000'000'000, "1h0m5s"},
      {252'000'000'000, "4m12s"},
      {60'000'000'000, "1m0s"},
      {30'000'000'000, "30s"},
      {0, "0s"},
      {499'999'999, "0s"},
      {500'000'000, "1s"},
      {59'500'000'000, "1m0s"},
      {-2'000'000'000, "-2s"},
      {INT64_MIN, "-2562047h47m17s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText::format(nanoseconds(c.ns)), c.want) << c.ns;
}
