/*
 * Checks how recordProbe gathers single probe results in a hopRun and how buildRowsFromRun turns a
 * list of them into rows with loss, round trips, jitter and addresses. Probes are fed in order,
 * because jitter, the latest address and the list of responders depend on it. A hopRun's place in
 * the list gives the hop number, counted from 1, and silent hops at the end are dropped unless no
 * hop answered.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "engine/records.h"

namespace {
std::optional<ipAddr> addr(const char* ip) {
  return ipaddr::parse(ip);
}

// Records the replies in the order given and the losses after them, so sent is the number of round
// trips plus lost, and no loss falls between two replies.
hopRun replies(std::initializer_list<int> rtts, int lost = 0, const char* from = "192.0.2.1") {
  hopRun r;
  for (int t : rtts) recordProbe(r, addr(from), static_cast<uint32_t>(t), true);
  for (int i = 0; i < lost; i++) recordProbe(r, std::nullopt, 0, false);
  return r;
}
}  // namespace

TEST(Records, StatisticsOfOneHop) {
  // The mean is 36 / 3 = 12. Jitter is the mean step between neighbouring replies, (4 + 2) / 2 =
  // 3.
  auto rows = buildRowsFromRun({replies({10, 14, 12})});
  ASSERT_EQ(rows.size(), 1u);
  const rowData& r = rows[0];
  EXPECT_EQ(r.nr, 1);
  EXPECT_EQ(testsupport::shown(r.addr), "192.0.2.1");
  EXPECT_EQ(r.best, 10);
  EXPECT_EQ(r.worst, 14);
  EXPECT_EQ(r.avg, 12);
  EXPECT_EQ(r.last, 12);
  EXPECT_EQ(r.jit, 3);  // differences 4 and 2
  EXPECT_TRUE(r.hasR);
}

TEST(Records, LossAndEdgeCases) {
  struct {
    hopRun run;
    double loss;
    double best, worst, jit;
    // Tells a measured 0 ms from no reply: {0, 0} and four losses both give a best of 0, but only
    // the first has hasR true.
    bool hasR;
    const char* host;
  } cases[] = {
      {replies({5, 5, 5, 5, 5, 5, 5}, 3), 30.0, 5, 5, 0, true, "192.0.2.1"},  // 10 sent, 7 back
      {replies({5, 5}, 1), 1.0 / 3.0 * 100, 5, 5, 0, true, "192.0.2.1"},      // division first
      {replies({}, 4), 100, 0, 0, 0, false, "*"},                             // never replied
      {replies({0, 0}), 0, 0, 0, 0, true, "192.0.2.1"},                       // sub-millisecond
      {replies({0, 0, 7}), 0, 0, 7, 3.5, true, "192.0.2.1"},                  // worst grows later
      {replies({9}), 0, 9, 9, 0, true, "192.0.2.1"},                          // one reply: no jitter
  };
  for (const auto& c : cases) {
    auto rows = buildRowsFromRun({c.run});
    ASSERT_EQ(rows.size(), 1u);
    // Compared exactly, so the expected value has to be worked out in the same order as the code
    // does it; another order may differ in the last bit.
    EXPECT_EQ(rows[0].loss, c.loss);
    EXPECT_EQ(rows[0].best, c.best);
    EXPECT_EQ(rows[0].worst, c.worst);
    EXPECT_EQ(rows[0].jit, c.jit);
    EXPECT_EQ(rows[0].hasR, c.hasR);
    EXPECT_EQ(testsupport::shown(rows[0].addr), c.host);
  }
}

TEST(Records, JitterSkipsLostProbesBetweenReplies) {
  hopRun r;
  recordProbe(r, addr("192.0.2.1"), 10, true);
  recordProbe(r, std::nullopt, 0, false);
  recordProbe(r, addr("192.0.2.1"), 20, true);
  // The one step is 20 - 10. The loss in between neither clears the previous round trip nor counts
  // as a step.
  EXPECT_EQ(r.jitCount, 1);
  EXPECT_EQ(r.jitSum, 10);
}

TEST(Records, LatestAddressWinsAndUnsuccessfulRepliesAreNotRecorded) {
  hopRun r;
  recordProbe(r, addr("192.0.2.1"), 1, true);
  recordProbe(r, addr("192.0.2.2"), 1, true);
  recordProbe(r, addr("192.0.2.9"), 0, false);
  recordProbe(r, std::nullopt, 1, true);  // a success without an address keeps the last one
  EXPECT_EQ(testsupport::shown(r.addr), "192.0.2.2");
  EXPECT_EQ(r.sent, 4);
  EXPECT_EQ(r.recv, 3);
}

TEST(Records, TrailingSilentHopsAreLeftOut) {
  std::vector<hopRun> runs(8);
  for (int i = 0; i < 5; i++) recordProbe(runs[i], addr("192.0.2.1"), 1, true);
  for (int i = 5; i < 8; i++) recordProbe(runs[i], std::nullopt, 0, false);
  // A loss on a hop in the middle changes nothing here: the length is set by the last hop that
  // answered, the fifth.
  recordProbe(runs[2], std::nullopt, 0, false);
  EXPECT_EQ(usefulLen(runs), 5u);
  EXPECT_EQ(buildRowsFromRun(runs).size(), 5u);

  std::vector<hopRun> silent(4);
  for (auto& r : silent) recordProbe(r, std::nullopt, 0, false);
  EXPECT_EQ(buildRowsFromRun(silent).size(), 4u) << "a run without replies shows every probed hop";
  EXPECT_EQ(usefulLen({}), 0u);

  std::vector<hopRun> gap(3);
  recordProbe(gap[0], addr("192.168.1.1"), 1, true);
  recordProbe(gap[1], std::nullopt, 0, false);
  recordProbe(gap[2], addr("192.0.2.1"), 1, true);
  auto rows = buildRowsFromRun(gap);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(testsupport::shown(rows[1].addr), "*") << "a silent hop between answering hops stays";
  // The star is only how a missing address is displayed; the optional itself is empty.
  EXPECT_FALSE(rows[1].addr);
  EXPECT_EQ(segmentOf(rows[1]), addressSegment::unknown);
  EXPECT_EQ(segmentOf(rows[0]), addressSegment::lan);
  EXPECT_EQ(segmentOf(rows[2]), addressSegment::publicNet);
  EXPECT_EQ(rows[2].best, 1);
  EXPECT_EQ(rows[2].nr, 3);
}

TEST(Records, EveryResponderOfAHopWithItsOwnCounts) {
  hopRun r;
  recordProbe(r, addr("203.0.113.1"), 2, true);
  recordProbe(r, addr("203.0.113.2"), 8, true);
  recordProbe(r, addr("203.0.113.1"), 4, true);
  recordProbe(r, std::nullopt, 0, false);
  recordProbe(r, addr("203.0.113.2"), 6, true);
  const rowData row = buildRowsFromRun({r})[0];
  EXPECT_EQ(testsupport::shown(row.addr), "203.0.113.2") << "the row shows the latest, as before";
  EXPECT_EQ(row.recv, 4);
  ASSERT_EQ(row.responders.size(), 2u);
  EXPECT_EQ(ipaddr::format(row.responders[0].addr), "203.0.113.1") << "first seen first";
  EXPECT_EQ(row.responders[0].recv, 2);
  EXPECT_EQ(row.responders[0].best, 2);
  EXPECT_EQ(row.responders[0].avg, 3);
  EXPECT_EQ(row.responders[0].worst, 4);
  EXPECT_EQ(row.responders[1].recv, 2);
  EXPECT_EQ(row.responders[1].avg, 7);

  // A hop answered from ever new addresses keeps the first 16; the row counts every answer.
  hopRun many;
  // Each address answers once. From the 17th on, a new one no longer enters the list but still
  // raises recv and becomes the row's address.
  for (int i = 1; i <= 40; i++) recordProbe(many, ipaddr::v4(198, 51, 100, static_cast<uint8_t>(i)), 1, true);
  const rowData m = buildRowsFromRun({many})[0];
  EXPECT_EQ(m.responders.size(), kMaxResponders);
  EXPECT_EQ(m.recv, 40);
  EXPECT_EQ(testsupport::shown(m.addr), "198.51.100.40");
}
