/*
 * Drives runDiagnostic over a scripted path and checks the probes of each sweep, the rows, status
 * texts and verdicts given to the callbacks, and the messages delivered. The path picks a reply
 * from the TTL and how often that TTL was asked, and keeps its own clock, so start times can be
 * compared exactly. A run resolves the target, opens a prober, sweeps, analyses and then delivers.
 * Several tests end it early, by a failed lookup, a failed prober, a stop, no time or a throwing
 * callback.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_support.h"
#include "engine/run.h"
#include "support/scripted_path.h"

using namespace std::chrono;
using testsupport::recorder;
using testsupport::scriptedPath;
using testsupport::scriptedReply;

namespace {

const std::string kDash = "—";
const std::string kEllipsis = "…";
const std::string kDone = "Done. Edit the Host and click Start to run again.";

// A run of the address `primary`, typed as `spec` (a name the path resolves to it) when one is given.
runRequest requestFor(scriptedPath& path, const std::string& primary, nanoseconds d, const std::string& spec = "") {
  runRequest r;
  r.target = spec.empty() ? primary : spec;
  if (!spec.empty() && !primary.empty()) path.names[spec] = primary;
  r.duration = d;
  r.noASN = true;
  return r;
}

// Both ends are included: range(1, 3) is 1, 2, 3.
std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; i++) v.push_back(i);
  return v;
}

using testsupport::echoFrom;
using testsupport::router;
// No answer at all, so the run waits out the probe's whole time limit. This is what makes sweeps
// with silent hops long.
const scriptedReply kSilent{};

// The destination answers at 12 in the first sweep and at 11 from then on.
std::function<scriptedReply(int, int64_t)> movingDestination(const std::string& dest) {
  // Takes dest by value, because the returned function may be called after the argument is gone.
  return [dest](int ttl, int64_t nth) {
    // The first sweep asks each TTL for the first time, so nth 0 means sweep one: TTL 11 is a
    // router and 12 the destination. In the second sweep TTL 11 already echoes, and the sweep ends
    // there.
    int d = nth == 0 ? 12 : 11;
    return ttl >= d ? echoFrom(dest) : router(ttl);
  };
}

}  // namespace

// A sweep climbs from TTL 1 and ends at an answer from the destination, at TTL 30, or after three
// silent hops in a row while the destination is not known. An answer starts the count of misses
// again: with 1 and 2 silent, 3 answering and the rest silent, the misses at 4, 5 and 6 end the
// sweep at 6.
TEST(Run, SweepRules) {
  const std::string dest = "192.0.2.99";
  struct {
    const char* name;
    std::string primary;
    std::function<scriptedReply(int, int64_t)> path;
    // Only the sweeps listed are compared; a run may make more, but not fewer.
    std::vector<std::vector<int>> sweeps;  // TTLs of the first sweeps
    bool reached;
  } cases[] = {
      {"destination at 12", dest, testsupport::simplePath(12, dest), {range(1, 12), range(1, 12), range(1, 12)}, true},
      {"destination moves from 12 to 11",
       dest,
       movingDestination(dest),
       {range(1, 12), range(1, 11), range(1, 11)},
       true},
      {"6 to 8 silent, no destination",
       dest,
       [](int ttl, int64_t) { return ttl >= 6 && ttl <= 8 ? kSilent : router(ttl); },
       {range(1, 8)},
       false},  // each such sweep takes over 3 s, so a 3 s run has one
      {"1 and 2 silent, 3 answers",
       dest,
       [](int ttl, int64_t) { return ttl <= 2 || ttl >= 4 ? kSilent : router(ttl); },
       {range(1, 6)},
       false},
      {"1 to 3 silent", dest, [](int, int64_t) { return kSilent; }, {range(1, 3)}, false},
      // Once the destination is known, three misses in a row no longer end a sweep.
      {"destination known, then 3 to 5 silent",
       dest,
       [&](int ttl, int64_t nth) {
         // The first sweep, nth 0, finds the destination at 8. In the second, hops 3, 4 and 5 are
         // three misses in a row, and the sweep must still go on to 8.
         if (nth > 0 && ttl >= 3 && ttl <= 5) return kSilent;
         return ttl >= 8 ? echoFrom(dest) : router(ttl);
       },
       {range(1, 8), range(1, 8)},
       true},
      {"unreachable from the destination, then a longer path",
       dest,
       [&](int ttl, int64_t nth) {
         // An unreachable sent by the destination itself ends the first sweep at 5. After that
         // only routers answer, so the second sweep climbs to the limit of 30, and the run ends
         // with reached false.
         if (ttl == 5 && nth == 0) return scriptedReply{echoKind::unreachable, dest, 10, 1};
         return router(ttl);
       },
       {range(1, 5), range(1, 30)},
       false},
      {"IPv6 literal: nothing matches the destination",
       "2001:db8::1",
       [](int ttl, int64_t) { return router(ttl); },
       {range(1, 30), range(1, 30), range(1, 30)},
       false},
      {"IPv6 literal ends by misses",
       "2001:db8::1",
       [](int ttl, int64_t) { return ttl > 4 ? kSilent : router(ttl); },
       {range(1, 7)},
       false},
      {"an IPv6 path: the destination answers at TTL 4",
       "2001:db8::1",
       [](int ttl, int64_t) {
         // TTLs 1 to 3 answer from 2001:db8:1::1 to 2001:db8:3::1, so none of them equals the
         // destination 2001:db8::1.
         return ttl >= 4 ? echoFrom("2001:db8::1")
                         : scriptedReply{echoKind::timeExceeded, "2001:db8:" + std::to_string(ttl) + "::1", 10};
       },
       {range(1, 4), range(1, 4), range(1, 4)},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedPath path;
    path.hop = c.path;
    auto svc = testsupport::scriptedServices(path);
    bool reached = false;
    // Takes the place of the scripted analysis, so reached is read as the run itself worked it
    // out.
    svc.analyse = [&](analysisResult& r, bool) { reached = r.reached; };
    recorder rec;
    // Quick sweeps start at 0, 1 and 2 s, so a 3 s run has three of them.
    runDiagnostic(rec.callbacks(), requestFor(path, c.primary, seconds(3)), svc);
    auto sweeps = testsupport::sweepsOf(path.probes);
    ASSERT_GE(sweeps.size(), c.sweeps.size());
    for (size_t i = 0; i < c.sweeps.size(); i++) EXPECT_EQ(sweeps[i], c.sweeps[i]) << "sweep " << i;
    EXPECT_EQ(reached, c.reached);
    // One prober serves the whole run, however many sweeps it makes.
    EXPECT_EQ(path.creates, 1);
    EXPECT_EQ(path.closes, 1);
    EXPECT_EQ(rec.rows.size(), path.probes.size() + 1) << "rows after every probe and once at the end";
    EXPECT_EQ(rec.statuses.back(), kDone);
  }
}

TEST(Run, RecordsPastTheFinalDestinationShowDuringTheRunButNotAtTheEnd) {
  const std::string dest = "192.0.2.99";
  struct {
    const char* name;
    std::function<scriptedReply(int, int64_t)> path;
    size_t during;  // rows while the run goes on
    size_t final;
  } cases[] = {
      {"the destination moves from 12 to 11", movingDestination(dest), 12, 11},
      // A reply from the destination at 3 lost in the first sweep: the sweep meets it again at 4.
      {"the destination's first reply lost",
       [&](int ttl, int64_t nth) {
         // The first sweep misses the destination at 3 and meets it at 4, which leaves a record
         // for hop 4 with a single probe. Later sweeps end at 3, so that record is extra and must
         // be gone from the final rows.
         if (ttl == 3 && nth == 0) return kSilent;
         return ttl >= 3 ? echoFrom(dest) : router(ttl);
       },
       4, 3},
  };
  for (const auto& c : cases) {
    scriptedPath path;
    path.hop = c.path;
    recorder rec;
    analysisResult analysed;
    runServices svc = testsupport::scriptedServices(path);
    svc.analyse = [&](analysisResult& a, bool) { analysed = a; };
    runDiagnostic(rec.callbacks(), requestFor(path, dest, seconds(5)), svc);
    ASSERT_GE(rec.rows.size(), 2u) << c.name;
    // The last list is the one handed over at the end, so the one before it belongs to the last
    // probe and still shows the extra hop.
    const auto& last = rec.rows[rec.rows.size() - 2];
    EXPECT_EQ(last.size(), c.during) << c.name;
    EXPECT_EQ(testsupport::shown(last.back().addr), dest) << c.name;
    const auto& final = rec.rows.back();
    ASSERT_EQ(final.size(), c.final) << c.name;
    EXPECT_EQ(testsupport::shown(final.back().addr), dest) << c.name;
    // Five seconds hold five sweeps. In the first case TTL 11 gets one router reply and four
    // echoes, which makes 5 sent, while the dropped row for TTL 12 had only one probe.
    EXPECT_EQ(final.back().sent, 5) << c.name << ": the destination's own row is the last";
    EXPECT_EQ(analysed.hops.size(), c.final) << c.name;
  }
}

TEST(Run, FinalRowsCountEveryProbe) {
  // Hop 2 loses every fourth probe; the rows the run hands over at the end say so.
  const std::string dest = "192.0.2.99";
  scriptedPath path;
  path.hop = [&](int ttl, int64_t nth) {
    // Of nth 0 to 19 this drops 3, 7, 11, 15 and 19: 5 of 20 lost, so 15 received and 25 percent
    // loss.
    if (ttl == 2 && nth % 4 == 3) return kSilent;
    return ttl >= 4 ? echoFrom(dest) : router(ttl);
  };
  recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(path, dest, seconds(20)), testsupport::scriptedServices(path));
  ASSERT_FALSE(rec.rows.empty());
  const auto& rows = rec.rows.back();
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.sent, 20) << "hop " << r.nr;
    EXPECT_EQ(r.recv, r.nr == 2 ? 15 : 20) << "hop " << r.nr;
    EXPECT_DOUBLE_EQ(r.loss, r.nr == 2 ? 25.0 : 0.0) << "hop " << r.nr;
  }
}

TEST(Run, SweepsStartOncePerSecond) {
  const std::string dest = "192.0.2.99";
  scriptedPath path;
  path.hop = [&](int ttl, int64_t nth) {
    // The fourth sweep meets two silent hops and takes over a second.
    if (nth == 3 && (ttl == 2 || ttl == 3)) return kSilent;
    return ttl >= 4 ? echoFrom(dest, 20) : router(ttl, 20);
  };
  recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(path, dest, seconds(6)), testsupport::scriptedServices(path));
  std::vector<int64_t> starts;
  for (const auto& p : path.probes)
    if (p.ttl == 1) starts.push_back(p.atMs);
  // The fourth sweep starts at 3000 and takes 20 + 1000 + 1000 + 20 = 2040 ms. The fifth follows
  // without a pause at 5040, and the second that was missed is not made up. The next would start
  // at 6040, after the run's 6 s.
  EXPECT_EQ(starts, (std::vector<int64_t>{0, 1000, 2000, 3000, 5040}));
}

TEST(Run, FiveMinuteRunHasThreeHundredSweepsAndItsStatusTexts) {
  const std::string dest = "192.0.2.99";
  scriptedPath path;
  path.hop = testsupport::simplePath(3, dest);
  auto svc = testsupport::scriptedServices(path);
  recorder rec;
  runDiagnostic(rec.callbacks(), requestFor(path, dest, minutes(5), "dest.example"), svc);
  EXPECT_EQ(testsupport::sweepsOf(path.probes).size(), 300u);
  // Sweeps 30 to 300, both included, are 271.
  EXPECT_EQ(rec.stopAllowed, 300 - 29) << "after every sweep from the 30th on";
  // The name is looked up first, then every sweep's line, the analysis and the end.
  ASSERT_EQ(rec.statuses.size(), 303u);
  EXPECT_EQ(rec.statuses[0], "Resolving dest.example" + kEllipsis);
  EXPECT_EQ(rec.statuses[1], "Running" + kEllipsis + "  0s / 5m0s   " + kDash +
                                 "   target dest.example   (Stop unlocks after 30 sent: 1/30)");
  EXPECT_EQ(rec.statuses[29], "Running" + kEllipsis + "  28s / 5m0s   " + kDash +
                                  "   target dest.example   (Stop unlocks after 30 sent: 29/30)");
  EXPECT_EQ(rec.statuses[30],
            "Running" + kEllipsis + "  29s / 5m0s   " + kDash + "   target dest.example   (click Stop to send now)");
  EXPECT_EQ(rec.statuses[300],
            "Running" + kEllipsis + "  4m59s / 5m0s   " + kDash + "   target dest.example   (click Stop to send now)");
  EXPECT_EQ(rec.statuses[301], "Analyzing" + kEllipsis);
  EXPECT_EQ(rec.statuses[302], kDone);
  EXPECT_EQ(rec.verdicts, (std::vector<std::string>{"Assessment:  HEALTHY " + kDash + " scripted"}));
}

TEST(Run, StopInTheMiddleOfASweep) {
  const std::string dest = "192.0.2.99";
  scriptedPath path;
  path.hop = testsupport::simplePath(12, dest);
  recorder rec;
  // 31 full sweeps of 12 probes and 5 more are 377, so the stop comes inside sweep 32, after the
  // 30 sent that unlock it.
  rec.stopWhen = [&] { return path.probes.size() == 31 * 12 + 5; };
  auto svc = testsupport::scriptedServices(path, {"token", "-100", "", "", ""});
  runDiagnostic(rec.callbacks(), requestFor(path, dest, minutes(5)), svc);
  auto sweeps = testsupport::sweepsOf(path.probes);
  ASSERT_EQ(sweeps.size(), 32u);
  EXPECT_EQ(sweeps.back(), range(1, 5)) << "the sweep ends before its next probe";
  ASSERT_GE(rec.statuses.size(), 3u);
  // The last three statuses are the stopped sweep's own line, the analysis and the end.
  EXPECT_NE(rec.statuses[rec.statuses.size() - 3].find("click Stop to send now"), std::string::npos)
      << "the stopped sweep still updates the status";
  EXPECT_EQ(rec.statuses[rec.statuses.size() - 2], "Analyzing" + kEllipsis);
  EXPECT_EQ(path.sent.size(), 4u) << "a stop does not cancel delivery";
  // Sweep 32 starts at 31000 ms and, though cut short, is filled up to 32000. The four messages
  // add 4 × 400 = 1600, which makes 33600.
  EXPECT_EQ(path.nowMs(), 32000 + 1600) << "the pause fills the second, then four 400 ms pauses";
}

TEST(Run, AProbeLeftWaitingByAStopCountsOnlyWhenAnswered) {
  // Hop 2 stays silent; the stop comes while a probe waits, after `probes` of them were sent.
  struct {
    const char* what;
    size_t probes;
    std::vector<int64_t> sent;  // per row of the final list
  } cases[] = {
      {"hop 1 answers the probe the stop came during", 1, {1}},
      {"hop 2 never answers it: neither sent nor lost", 2, {1}},
      {"the second sweep's wait on hop 2: the first sweep's silence still counts", 5, {2, 1, 1}},
  };
  for (const auto& c : cases) {
    scriptedPath path;
    path.hop = [](int ttl, int64_t) { return ttl == 1 ? router(1) : ttl == 2 ? kSilent : echoFrom("192.0.2.1"); };
    recorder rec;
    // A full sweep here has three probes, so the fifth is hop 2 in sweep two. Hop 1 then has two
    // answers, hop 2 only its loss from sweep one and hop 3 one reply, which gives {2, 1, 1}.
    rec.stopWhen = [&] { return path.probes.size() >= c.probes; };
    auto svc = testsupport::scriptedServices(path);
    runDiagnostic(rec.callbacks(), requestFor(path, "192.0.2.1", minutes(5)), svc);
    std::vector<int64_t> sent;
    for (const auto& r : rec.rows.back()) sent.push_back(r.sent);
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

TEST(Run, EarlyEndings) {
  {
    SCOPED_TRACE("unresolvable target");
    scriptedPath path;
    path.hop = testsupport::simplePath(3, "192.0.2.1");
    recorder rec;
    auto svc = testsupport::scriptedServices(path, {"t", "c", "", "", ""});
    runDiagnostic(rec.callbacks(), requestFor(path, "", seconds(5), "nosuch.example"), svc);
    EXPECT_EQ(rec.verdicts, std::vector<std::string>{"UNKNOWN " + kDash + " could not resolve nosuch.example"});
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Resolving nosuch.example" + kEllipsis,
                                                       "Could not resolve nosuch.example."}));
    // The lookup fails before a prober is opened. Nothing is delivered either, although a token
    // and a chat are set.
    EXPECT_EQ(path.creates, 0);
    EXPECT_TRUE(path.probes.empty());
    EXPECT_TRUE(path.sent.empty());
  }
  {
    SCOPED_TRACE("no ICMP handle");
    scriptedPath path;
    path.createFailure = "scripted: no ICMP";
    recorder rec;
    runDiagnostic(rec.callbacks(), requestFor(path, "192.0.2.1", seconds(5)), testsupport::scriptedServices(path));
    // The target is a literal address, so no lookup line comes first. The run ends with this one
    // status and no verdict.
    EXPECT_EQ(rec.statuses, std::vector<std::string>{"ICMP init failed."});
    EXPECT_TRUE(rec.verdicts.empty());
    EXPECT_TRUE(path.probes.empty());
  }
  {
    SCOPED_TRACE("no ICMPv6 prober (Wine has no Icmp6CreateFile)");
    scriptedPath path;
    // The same failure as for IPv4; the address family of the target picks the other status text.
    path.createFailure = "scripted: no ICMP";
    recorder rec;
    runDiagnostic(rec.callbacks(), requestFor(path, "2001:db8::1", seconds(5)), testsupport::scriptedServices(path));
    EXPECT_EQ(rec.statuses, std::vector<std::string>{"ICMPv6 is not available on this computer."});
    EXPECT_TRUE(rec.verdicts.empty());
  }
}

TEST(Run, ZeroOrNegativeDurationStillReportsAndDelivers) {
  // No time means no sweep, but the run still hands over one empty row list, analyses, delivers
  // and closes its prober.
  for (auto d : {nanoseconds(0), -nanoseconds(seconds(5))}) {
    scriptedPath path;
    path.hop = testsupport::simplePath(3, "192.0.2.1");
    recorder rec;
    // Being asked at all fails the test, whatever the answer.
    rec.stopWhen = [] {
      ADD_FAILURE() << "no stop question when the time is already up";
      return false;
    };
    auto svc = testsupport::scriptedServices(path, {"t", "c", "", "", ""});
    runDiagnostic(rec.callbacks(), requestFor(path, "192.0.2.1", d), svc);
    EXPECT_TRUE(path.probes.empty());
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Analyzing" + kEllipsis, kDone}));
    ASSERT_EQ(rec.rows.size(), 1u);
    EXPECT_TRUE(rec.rows[0].empty());
    ASSERT_EQ(path.sent.size(), 4u);
    for (const auto& m : path.sent) EXPECT_TRUE(m.token == "t" && m.chat == "c") << m.token << " " << m.chat;
    // rfind from position 0 can match only at the very start, so a result of 0 means the text
    // begins with this title.
    EXPECT_EQ(path.sent[0].text.rfind("<b>Velqor Path Diagnostic</b>", 0), 0u) << path.sent[0].text;
    EXPECT_EQ(path.closes, 1);
  }
}

TEST(Run, DeliveryNeedsTokenAndChat) {
  // One of the two is empty in each pair, and that is enough to send nothing; the run still ends
  // with its usual status.
  for (auto [token, chat] : {std::pair{"", "c"}, std::pair{"t", ""}}) {
    scriptedPath path;
    path.hop = testsupport::simplePath(3, "192.0.2.1");
    auto svc = testsupport::scriptedServices(path, {token, chat, "", "", ""});
    recorder rec;
    // Zero seconds skip the sweeps, which have no part in the choice to deliver.
    runDiagnostic(rec.callbacks(), requestFor(path, "192.0.2.1", seconds(0)), svc);
    EXPECT_TRUE(path.sent.empty());
    EXPECT_EQ(rec.statuses.back(), kDone);
  }
}

TEST(Run, HandleIsClosedWhenACallbackFails) {
  scriptedPath path;
  path.hop = testsupport::simplePath(3, "192.0.2.1");
  recorder rec;
  auto cb = rec.callbacks();
  // Throws at the first row list, when the prober is already open. The exception has to reach the
  // caller, and the prober must be closed on the way out.
  cb.onRows = [](std::vector<rowData>) { throw std::runtime_error("window gone"); };
  EXPECT_THROW(runDiagnostic(cb, requestFor(path, "192.0.2.1", seconds(5)), testsupport::scriptedServices(path)),
               std::runtime_error);
  EXPECT_EQ(path.closes, 1);
}
