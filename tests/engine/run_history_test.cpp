/*
 * Runs the diagnostic over a scripted path and checks the probe histories it keeps for each hop.
 * They end up in two places: the outcome handed to the report, and a shared runHistory that other
 * threads may copy from while the run adds to it. The path notes when each probe went out, which
 * gives the expected entries. A new run clears the shared object, and a long one merges entries to
 * stay within a fixed size.
 */
#include "engine/run_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/run.h"
#include "support/scripted_path.h"

using namespace std::chrono;
using testsupport::echoFrom;
using testsupport::router;
using testsupport::scriptedPath;
using testsupport::scriptedReply;

namespace {

const std::string kDest = "192.0.2.99";

runRequest requestFor(nanoseconds d) {
  runRequest r;
  r.target = kDest;
  r.duration = d;
  r.noASN = true;
  return r;
}

// Hops 1 to 4, the destination at 4; hop 2 loses every fourth probe; each hop answers in 10 ms plus
// its TTL plus the probe's number modulo 3, so every history entry can be told apart.
scriptedReply lossyAtTwo(int ttl, int64_t nth) {
  // nth counts from 0 for each TTL, so hop 2 loses 3, 7, 11 and so on. Its probe with nth 4 takes
  // 10 + 2 + 1 = 13 ms.
  if (ttl == 2 && nth % 4 == 3) return {};
  const auto rtt = static_cast<uint32_t>(10 + ttl + nth % 3);
  return ttl >= 4 ? echoFrom(kDest, rtt) : router(ttl, rtt);
}

struct finished {
  std::vector<probeHistory> histories;  // as the report got them
};

runServices servicesKeeping(scriptedPath& path, std::shared_ptr<runHistory> history, finished& out) {
  runServices svc = testsupport::scriptedServices(path);
  svc.history = std::move(history);
  // Holds out by reference, so the caller's object must live until the run has ended.
  svc.report = [&out](const sweepOutcome& run) { out.histories = run.histories; };
  return svc;
}

}  // namespace

TEST(RunHistory, EveryProbeAtItsTimeWithItsRoundTripOrLoss) {
  scriptedPath path;
  path.hop = lossyAtTwo;
  auto history = std::make_shared<runHistory>();
  finished out;
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(seconds(20)), servicesKeeping(path, history, out));

  ASSERT_EQ(out.histories.size(), 4u);
  // Both are indexed by TTL, which leaves slot 0 unused. seen is the next entry to compare, nth
  // the number of the next probe as the script counts it.
  std::vector<size_t> seen(5, 0);
  std::vector<int64_t> nth(5, 0);
  for (const auto& p : path.probes) {
    SCOPED_TRACE("hop " + std::to_string(p.ttl) + " at " + std::to_string(p.atMs) + " ms");
    const auto entries = out.histories[static_cast<size_t>(p.ttl) - 1].entries();
    ASSERT_LT(seen[p.ttl], entries.size());
    const historyEntry& e = entries[seen[p.ttl]++];
    // The script depends only on TTL and number, so calling it again gives the reply the run got.
    scriptedReply want = lossyAtTwo(p.ttl, nth[p.ttl]++);
    EXPECT_EQ(e.timeMs, static_cast<double>(p.atMs)) << "the time the probe went out, on the run's clock";
    EXPECT_EQ(e.sent, 1u);
    EXPECT_EQ(e.lost, want.answered() ? 0u : 1u);
    // A lost probe keeps a minimum of 0, so lost has to be read to tell it from a very fast reply.
    EXPECT_EQ(e.minMs, want.answered() ? want.rttMs : 0.0);
  }
  for (int ttl = 1; ttl <= 4; ttl++) {
    EXPECT_EQ(seen[ttl], out.histories[ttl - 1].entries().size()) << "no probe more than the path saw";
    // About one sweep a second makes 20 in 20 s. A loss is an entry too, so hop 2 has as many as
    // the others.
    EXPECT_EQ(seen[ttl], 20u);
    // The readers beside the run see the same, after it as during it.
    auto copy = history->copyHop(ttl);
    ASSERT_EQ(copy.entries().size(), seen[ttl]);
    EXPECT_EQ(copy.entries().back().timeMs, out.histories[ttl - 1].entries().back().timeMs);
  }
  EXPECT_EQ(out.histories[1].entries()[3].lost, 1u) << "hop 2's fourth probe";
  EXPECT_TRUE(history->copyHop(5).entries().empty()) << "a hop never probed";
}

TEST(RunHistory, RunWithoutAReaderStillHandsTheReportItsHistories) {
  scriptedPath path;
  path.hop = lossyAtTwo;
  finished out;
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(seconds(5)), servicesKeeping(path, nullptr, out));
  ASSERT_EQ(out.histories.size(), 4u);
  for (const auto& h : out.histories) EXPECT_EQ(h.entries().size(), 5u);
}

TEST(RunHistory, ANewRunForgetsTheLastOneEvenWhenItEndsAtOnce) {
  auto history = std::make_shared<runHistory>();
  // An entry left over from an earlier run. The target below does not resolve, so no sweep
  // replaces it; it goes away only if the run clears the history itself.
  history->add(3, 1000, 12.0);
  scriptedPath path;
  path.hop = lossyAtTwo;
  runServices svc = testsupport::scriptedServices(path);
  svc.history = history;
  runRequest req = requestFor(seconds(5));
  req.target = "nosuch.example";  // does not resolve
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), req, svc);
  EXPECT_TRUE(history->copyAll().empty());
}

TEST(RunHistory, LongRunStaysWithinItsBound) {
  // Three hours on three hops: ten thousand probes a hop, over twice what a history holds unmerged.
  scriptedPath path;
  path.hop = testsupport::simplePath(3, kDest);
  auto history = std::make_shared<runHistory>();
  finished out;
  testsupport::recorder rec;
  runServices svc = servicesKeeping(path, history, out);
  runCallbacks cb = rec.callbacks();
  cb.onRows = [](std::vector<rowData>) {};  // 30 000 row lists are not worth keeping
  runDiagnostic(cb, requestFor(hours(3)), svc);
  ASSERT_EQ(out.histories.size(), 3u);
  // The size of one full history: the object and kHistoryEntries entries. The shared runHistory
  // may hold three of these on top of its own size.
  const size_t most = sizeof(probeHistory) + kHistoryEntries * sizeof(historyEntry);
  for (const auto& h : out.histories) {
    uint64_t sent = 0;
    for (const auto& e : h.entries()) sent += e.sent;
    // One probe a second for three hours is 10800 a hop. A merged entry adds up the sent counts of
    // those it replaces, so the sum must stay the same.
    EXPECT_EQ(sent, 3u * 3600u) << "merged, every probe still counted";
    EXPECT_GT(h.bucketMs(), 0);
    EXPECT_LE(h.bytes(), most);
  }
  EXPECT_LE(history->bytes(), sizeof(runHistory) + 3 * most);
}

TEST(RunHistory, ReadersCopyWhileTheRunAdds) {
  // Run under ThreadSanitizer, this shows the lock covers every addition and copy.
  auto history = std::make_shared<runHistory>();
  // Atomic because this thread sets it while the reader polls it.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      // The reader starts before the run, so a copy may be taken before hop 2 has been probed.
      auto h = history->copyHop(2);
      EXPECT_LE(h.entries().size(), kHistoryEntries);
    }
  });
  scriptedPath path;
  path.hop = lossyAtTwo;
  finished out;
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(seconds(30)), servicesKeeping(path, history, out));
  // Set before the join: the reader loops until it sees this, so joining first would never return.
  done = true;
  reader.join();
  EXPECT_EQ(history->copyHop(2).entries().size(), 30u);
}
