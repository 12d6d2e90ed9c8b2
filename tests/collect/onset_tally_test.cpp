/*
 * Pins down how runs are folded into an onset tally and how two tallies become one. addRun and
 * mergeTally must keep the id and verdict lists sorted and free of duplicates, and the losses as
 * pairs of tenths of a percent and a count. medianLoss works on those pairs, and readLists must
 * restore from text what the text functions wrote.
 */
#include "collect/onset_tally.h"

#include <gtest/gtest.h>

TEST(OnsetTally, MergesRunsAndHours) {
  // Reporter 7 is in both tallies and network 2 twice in the first, yet each is listed once after
  // the merge. Network 0 counts as a run but never enters the list.
  onsetTally a, b;
  addRun(a, 7, 2, 20.0, 1000, "TRANSIT");
  addRun(a, 3, 2, 30.04, 1100, "TRANSIT");
  addRun(b, 7, 5, 20.0, 900, "ISP");
  addRun(b, 9, 0, 33.35, 1200, "TRANSIT");  // from no known network
  mergeTally(a, b);
  EXPECT_EQ(a.runs, 4);
  EXPECT_EQ(a.first, 900);
  EXPECT_EQ(a.last, 1200);
  EXPECT_EQ(a.reporters, (std::vector<int64_t>{3, 7, 9}));
  EXPECT_EQ(a.networks, (std::vector<int64_t>{2, 5}));
  // Loss in tenths of a percent: 30.04 counts as 30.0, 33.35 as 33.4 (the programs write one decimal).
  EXPECT_EQ(a.losses, (std::vector<std::pair<int64_t, int64_t>>{{200, 2}, {300, 1}, {334, 1}}));
  EXPECT_EQ(a.verdicts, (std::vector<std::string>{"ISP", "TRANSIT"}));
}

TEST(OnsetTally, TheMedianOfTheRuns) {
  struct {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> losses;
    double want;
  } cases[] = {
      {"none", {}, 0},
      {"one run", {{123, 1}}, 12.3},
      {"an odd count", {{100, 1}, {200, 1}, {900, 1}}, 20.0},
      {"an even count: the mean of the middle two", {{100, 1}, {200, 1}, {300, 1}, {900, 1}}, 25.0},
      {"the middle inside one loss's runs", {{100, 5}, {900, 1}}, 10.0},
      {"the middle two across two losses", {{212, 1}, {213, 1}}, 21.25},
  };
  // The result is back in percent: 212 and 213 give (212 + 213) / 2 / 10 = 21.25. With {100, 5}
  // and {900, 1} the third and fourth of six runs are both 100, hence 10.0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(medianLoss(c.losses), c.want) << c.name;
}

TEST(OnsetTally, ListsGoToTextAndBack) {
  onsetTally t;
  // r % 2 + 1 gives network 1 for reporter 40 and network 2 for 3 and 17. One verdict holds a
  // comma, which is why verdicts are separated by line breaks and not by commas like the ids.
  for (int64_t r : {40, 3, 17}) addRun(t, r, r % 2 + 1, 23.3, 5, r == 3 ? "CARRIER, INC" : "ISP");
  addRun(t, 3, 8, 30.1, 6, "ISP");
  EXPECT_EQ(idsText(t.reporters), "3,17,40");
  EXPECT_EQ(idsText(t.networks), "1,2,8");
  EXPECT_EQ(lossesText(t), "233:3,301:1");
  EXPECT_EQ(verdictsText(t), "CARRIER, INC\nISP");
  onsetTally back;
  readLists(back, idsText(t.reporters), idsText(t.networks), lossesText(t), verdictsText(t));
  EXPECT_EQ(back.reporters, t.reporters);
  EXPECT_EQ(back.networks, t.networks);
  EXPECT_EQ(back.losses, t.losses);
  EXPECT_EQ(back.verdicts, t.verdicts);
  onsetTally none;
  readLists(none, "", "", "", "");
  EXPECT_TRUE(none.reporters.empty() && none.networks.empty() && none.losses.empty() && none.verdicts.empty());
}
