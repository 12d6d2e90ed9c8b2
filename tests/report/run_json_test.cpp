#include <gtest/gtest.h>

#include "report/run_json.h"

TEST(RunJson, StringsAlwaysParse) {
  struct {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
      {"line\nfeed\r\ttab", "\"line\\nfeed\\r\\ttab\""},
      {std::string("nul\0bell\x07" "del\x7f", 13), "\"nul\\u0000bell\\u0007del\\u007f\""},
      {"em dash — stays", "\"em dash — stays\""},
      // Bytes that are not UTF-8 (a lone continuation byte, a cut sequence) become U+FFFD.
      {"bad \x80 cut \xE2\x80", "\"bad \xEF\xBF\xBD cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.want) << c.in;
  EXPECT_EQ(isoTime(wallTime{2026, 12, 15, 14, 3, 7, -210}), "2026-12-15T14:03:07-03:30");
}
