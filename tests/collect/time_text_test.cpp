/*
 * Checks the conversions between time texts and Unix seconds, with tables for the parsers and
 * direct comparisons for the writers. Both parsers answer a text they refuse with an empty
 * optional instead of a number, which keeps a refusal apart from 0, the valid first second of
 * 1970.
 */
#include "collect/time_text.h"

#include <gtest/gtest.h>

TEST(TimeText, ReadsTheTimesThePageAndTheApiTake) {
  constexpr int64_t k = 1797343387;  // 2026-12-15T14:03:07Z
  struct {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"1797343387", k},
      {"2026-12-15T14:03:07Z", k},
      {"2026-12-15T14:03:07", k},  // UTC unless it says otherwise
      {"2026-12-15 14:03:07", k},
      {"2026-12-15T14:03", k - 7},  // as a datetime-local input sends it
      {"2026-12-15T16:03:07+02:00", k},
      {"2026-12-15T08:33:07-05:30", k},
      {"2026-02-30T10:00", std::nullopt},
      {"2026-12-15T24:00", std::nullopt},
      {"2026-12-15T14:03:07+02", std::nullopt},
      {"2026-12-15", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTime(c.text), c.want) << c.text;
}

// The accepted range is 0 to 253402300799, and it applies to the instant left after the offset is
// taken off: 1970-01-01T00:30+01:00 is 23:30 UTC the day before, or -1800, and is refused. Exactly
// one space may stand for the plus.
TEST(TimeText, ReadsAQuerysTimes) {
  constexpr int64_t k = 1797343387;  // 2026-12-15T14:03:07Z
  struct {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"2026-12-15T16:03:07+02:00", k},
      {"2026-12-15T16:03:07 02:00", k},  // the + of a query decoded as a space
      {"2026-12-15T16:03 02:00", k - 7},
      {"2026-12-15 16:03 02:00", k - 7},
      {"2026-12-15T08:33:07-05:30", k},
      {"2026-12-15 14:03:07", k},
      {"1970-01-01T00:00", 0},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"0001-01-01T00:00", std::nullopt},
      {"1970-01-01T00:30+01:00", std::nullopt},
      {"253402300799", 253402300799},
      {"253402300800", std::nullopt},
      {"999999999999", std::nullopt},
      {"2026-12-15T16:03:07  02:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseQueryTime(c.text), c.want) << c.text;
}

TEST(TimeText, WritesUtc) {
  EXPECT_EQ(utcText(1797343387), "2026-12-15 14:03:07");
  EXPECT_EQ(isoUtc(1797343387), "2026-12-15T14:03:07Z");
  // The seconds are dropped, so parsing this text again gives 1797343380, seven seconds earlier.
  EXPECT_EQ(inputText(1797343387), "2026-12-15T14:03");
  EXPECT_EQ(utcText(0), "1970-01-01 00:00:00");
}
