#include "engine/history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::optional<double> kLost;

struct totals {
  int64_t sent = 0, lost = 0;
  double min = kInf, max = 0, sum = 0;
};

totals sumOf(const probeHistory& h) {
  totals t;
  for (const historyEntry& e : h.entries()) {
    t.sent += e.sent;
    t.lost += e.lost;
    if (e.answered() == 0) continue;
    t.min = std::min(t.min, e.minMs);
    t.max = std::max(t.max, e.maxMs);
    t.sum += e.sumMs;
  }
  return t;
}

// Entries in time order, whole buckets on the bucket grid, nothing past the room.
void expectWellFormed(const probeHistory& h, size_t maxEntries) {
  const auto entries = h.entries();
  EXPECT_LE(entries.size(), maxEntries);
  for (size_t i = 0; i < entries.size(); i++) {
    if (i > 0) {
      // Buckets are distinct; single probes may share a time.
      if (h.bucketMs() > 0) {
        EXPECT_LT(entries[i - 1].timeMs, entries[i].timeMs) << i;
      } else {
        EXPECT_LE(entries[i - 1].timeMs, entries[i].timeMs) << i;
      }
    }
    if (h.bucketMs() > 0) {
      EXPECT_EQ(std::fmod(entries[i].timeMs, h.bucketMs()), 0) << i;
    }
    EXPECT_LE(entries[i].minMs, entries[i].avgMs()) << i;
    EXPECT_LE(entries[i].avgMs(), entries[i].maxMs) << i;
  }
}

}  // namespace

TEST(History, SingleProbesWhileThereIsRoom) {
  probeHistory h;
  EXPECT_TRUE(h.entries().empty());
  EXPECT_EQ(h.spanMs(), 0);
  h.add(12.5, 0.3);  // sub-millisecond
  h.add(1010, kLost);
  h.add(2008, 41.25);
  ASSERT_EQ(h.entries().size(), 3u);
  EXPECT_EQ(h.bucketMs(), 0);
  EXPECT_EQ(h.spanMs(), 2008);
  const historyEntry& first = h.entries()[0];
  EXPECT_EQ(first.timeMs, 12.5);
  EXPECT_EQ(first.sent, 1u);
  EXPECT_EQ(first.lost, 0u);
  EXPECT_EQ(first.avgMs(), 0.3);
  const historyEntry& lost = h.entries()[1];
  EXPECT_EQ(lost.lost, 1u);
  EXPECT_EQ(lost.answered(), 0u);
  EXPECT_EQ(lost.avgMs(), 0);
  EXPECT_EQ(h.entries()[2].maxMs, 41.25);
}

TEST(History, OddInputKeepsOrderAndNumbers) {
  struct {
    double time;
    std::optional<double> rtt;
    double wantTime;
    bool wantLost;
  } cases[] = {
      {5000, 10, 5000, false},   // an ordinary probe
      {4000, 10, 5000, false},   // a time going back stays at the latest
      {kNaN, 10, 5000, false},   // so does a time that is no number
      {kInf, 10, 5000, false},   // or an endless one
      {6000, -1, 6000, true},    // a negative round trip is no answer
      {7000, kNaN, 7000, true},  // nor one that is no number
      {8000, kInf, 8000, true},  // nor an endless one
      {9000, 0, 9000, false},    // zero is a real answer
  };
  probeHistory h;
  for (const auto& c : cases) h.add(c.time, c.rtt);
  ASSERT_EQ(h.entries().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(h.entries()[i].timeMs, cases[i].wantTime) << i;
    EXPECT_EQ(h.entries()[i].lost == 1, cases[i].wantLost) << i;
    EXPECT_TRUE(std::isfinite(h.entries()[i].maxMs)) << i;
  }
  probeHistory early;
  early.add(-50, 3);  // before the run began: its start
  EXPECT_EQ(early.entries()[0].timeMs, 0);
}

TEST(History, FullHistoryMergesIntoBucketsTwiceAsWide) {
  // Room for four: the fifth probe merges the first four into 2-s buckets (1-s ones would still fill it).
  probeHistory h(4);
  const std::optional<double> rtts[] = {1, 2, kLost, 4, 5, 6};
  for (size_t i = 0; i < std::size(rtts); i++) h.add(static_cast<double>(i) * 1000, rtts[i]);
  EXPECT_EQ(h.bucketMs(), 2000);
  EXPECT_EQ(h.spanMs(), 5000);
  struct {
    double time;
    uint32_t sent, lost;
    double min, max, sum;
  } want[] = {
      {0, 2, 0, 1, 2, 3},      // 1 and 2
      {2000, 2, 1, 4, 4, 4},   // a loss and 4
      {4000, 2, 0, 5, 6, 11},  // 5, then 6 folded in without a merge
  };
  ASSERT_EQ(h.entries().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    const historyEntry& e = h.entries()[i];
    EXPECT_EQ(e.timeMs, want[i].time) << i;
    EXPECT_EQ(e.sent, want[i].sent) << i;
    EXPECT_EQ(e.lost, want[i].lost) << i;
    EXPECT_EQ(e.minMs, want[i].min) << i;
    EXPECT_EQ(e.maxMs, want[i].max) << i;
    EXPECT_EQ(e.sumMs, want[i].sum) << i;
  }
}

TEST(History, MergingKeepsEveryProbeAndStaysInItsRoom) {
  struct {
    size_t room;
    int probes;
    double everyMs;
    int lossEvery;  // every n-th probe lost (the first is answered); 0: none
    double wantBucketMs;
  } cases[] = {
      {16, 16, 1000, 0, 0},           // exactly full: still single probes
      {16, 17, 1000, 3, 2000},        // one more: 2-s buckets hold the 17 in 9
      {16, 1000, 1000, 7, 64000},     // many merges: 1000 s in 16 buckets of 64 s
      {16, 200, 100000, 0, 2048000},  // a hop probed now and then: merges go on until the gaps close
      {16, 500, 37, 2, 2000},         // faster than one a second: 18.5 s in 10 buckets
      {2, 50, 1000, 0, 32000},        // the smallest room: one bucket, then two
  };
  for (const auto& c : cases) {
    probeHistory h(c.room);
    int lost = 0;
    double sum = 0;
    for (int i = 0; i < c.probes; i++) {
      const bool isLost = c.lossEvery > 0 && (i + 1) % c.lossEvery == 0;
      const double rtt = 10 + i % 13 * 0.25;
      lost += isLost;
      if (!isLost) sum += rtt;
      h.add(i * c.everyMs, isLost ? kLost : std::optional<double>(rtt));
    }
    SCOPED_TRACE(c.probes);
    EXPECT_EQ(h.bucketMs(), c.wantBucketMs);
    EXPECT_EQ(h.spanMs(), (c.probes - 1) * c.everyMs);
    expectWellFormed(h, c.room);
    const totals t = sumOf(h);
    EXPECT_EQ(t.sent, c.probes);
    EXPECT_EQ(t.lost, lost);
    EXPECT_EQ(t.min, 10);
    EXPECT_EQ(t.max, 13);
    EXPECT_DOUBLE_EQ(t.sum, sum);
    EXPECT_LE(h.bytes(), sizeof(probeHistory) + c.room * sizeof(historyEntry));
  }
}

TEST(History, DayOfProbesStaysSmallAndCoversTheRun) {
  probeHistory h;
  for (int s = 0; s < 86400; s++) h.add(s * 1000.0 + 137, s % 600 == 0 ? kLost : std::optional<double>(20 + s % 5));
  expectWellFormed(h, kHistoryEntries);
  EXPECT_EQ(h.bucketMs(), 32000);
  EXPECT_EQ(h.entries().front().timeMs, 0);
  EXPECT_GT(h.entries().back().timeMs + h.bucketMs(), h.spanMs());
  EXPECT_EQ(sumOf(h).sent, 86400);
  EXPECT_EQ(sumOf(h).lost, 144);
  // Thirty such hops fit in 16 MB.
  EXPECT_LE(30 * h.bytes(), 16u << 20);

  // A reader's copy is whole and stays as it was while the run goes on.
  const probeHistory copy = h;
  h.add(86400 * 1000.0 + 137, 99);
  EXPECT_EQ(sumOf(copy).sent, 86400);
  EXPECT_EQ(sumOf(copy).max, 24);
  EXPECT_LE(copy.bytes(), h.bytes());
}
