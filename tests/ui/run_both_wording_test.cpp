// A run of both families in the window's words, over two scripted paths (one per family, each on its
// own fake clock): what the status line, Stop, the grid's sections and the verdict show.
#include <gtest/gtest.h>

#include <mutex>

#include "report/run_report.h"
#include "support/scripted_path.h"
#include "ui/run_wording.h"

using namespace std::chrono;
using testsupport::scriptedPath;

namespace {

const std::string kSep = "   —   ";

// What the window would have been told, from both tasks.
struct bothRecorder {
  std::mutex mu;
  std::vector<std::string> statuses, verdicts;
  std::vector<std::pair<bool, std::string>> sections;  // each hand-over of a family's rows: family, address
  std::vector<size_t> plainRows;                        // rows of a run of one family: how many
  int stopAllowed = 0;
  const sweepOutcome* v4 = nullptr;
  const sweepOutcome* v6 = nullptr;
  bool reported = false;

  windowBothSink sink() {
    windowSink one{[this](const std::string& t) { add(statuses, t); }, [this](const std::string& t) { add(verdicts, t); },
                   [this] {
                     std::lock_guard<std::mutex> l(mu);
                     stopAllowed++;
                   },
                   [this](std::vector<rowData> r) {
                     std::lock_guard<std::mutex> l(mu);
                     plainRows.push_back(r.size());
                   },
                   [] { return false; }};
    return {one, [this](bool v6, const std::string& address, std::vector<rowData>) {
              std::lock_guard<std::mutex> l(mu);
              sections.emplace_back(v6, address);
            }};
  }
  void add(std::vector<std::string>& to, const std::string& t) {
    std::lock_guard<std::mutex> l(mu);
    to.push_back(t);
  }
};

struct twoPaths {
  scriptedPath p4, p6;
  bothRecorder rec;
  bothServices svc;

  twoPaths() {
    p4.hop = testsupport::simplePath(4, "192.0.2.20");
    p6.hop = [](int ttl, int64_t) {
      return ttl >= 5 ? testsupport::echoFrom("2001:db8:2::20")
                      : testsupport::scriptedReply{echoKind::timeExceeded, "2001:db8:" + std::to_string(ttl) + "::1", 10};
    };
    for (auto* p : {&p4, &p6}) p->names["dual.example"] = "192.0.2.20,2001:db8:2::20";
    svc.v4 = testsupport::scriptedServices(p4);
    svc.v6 = testsupport::scriptedServices(p6);
    reportServices report = testsupport::scriptedReport(p4);
    report.comparisonMade = [this](const familyComparison& c) { rec.add(rec.verdicts, comparisonVerdict(c)); };
    svc.reportBoth = [this, report](const sweepOutcome* a, const sweepOutcome* b) {
      rec.v4 = a;
      rec.v6 = b;
      rec.reported = true;
      reportBothRuns(a, b, {"token", "-100", "", "", ""}, report);
    };
  }

  bothEnd run(const std::string& target) {
    runRequest r;
    r.target = target;
    r.duration = seconds(40);
    r.noASN = true;
    return runBothFamilies(windowBothCallbacks(rec.sink()), r, svc);
  }
};

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

TEST(RunBothWording, BothFamiliesAtOnce) {
  twoPaths t;
  const bothEnd ended = t.run("dual.example");
  EXPECT_TRUE(ended.both);
  EXPECT_EQ(ended.v4, runEnd::reported);
  EXPECT_EQ(ended.v6, runEnd::reported);
  // The same duration for each: forty sweeps of each family's path.
  EXPECT_EQ(testsupport::sweepsOf(t.p4.probes).size(), 40u);
  EXPECT_EQ(testsupport::sweepsOf(t.p6.probes).size(), 40u);
  ASSERT_TRUE(t.rec.reported);
  ASSERT_NE(t.rec.v4, nullptr);
  ASSERT_NE(t.rec.v6, nullptr);

  // Each family's rows go to its own section, with its address; none to the one-family grid.
  EXPECT_TRUE(t.rec.plainRows.empty());
  bool saw4 = false, saw6 = false;
  for (const auto& [v6, address] : t.rec.sections) {
    EXPECT_EQ(address, v6 ? "2001:db8:2::20" : "192.0.2.20");
    (v6 ? saw6 : saw4) = true;
  }
  EXPECT_TRUE(saw4 && saw6);

  // One verdict: the comparison's, not either family's own.
  ASSERT_EQ(t.rec.verdicts.size(), 1u);
  EXPECT_TRUE(t.rec.verdicts[0].starts_with("Assessment:  BOTH_CLEAN — ")) << t.rec.verdicts[0];
  // A family that finished first is not "Done" while the other still runs; Stop unlocks once both
  // families have sent thirty probes to hop 1.
  for (const auto& s : t.rec.statuses) EXPECT_FALSE(contains(s, "Done.")) << s;
  EXPECT_GE(t.rec.stopAllowed, 1);
  // Five messages (this path paints no photo).
  ASSERT_EQ(t.p4.sent.size(), 5u);
  for (const auto& m : t.p4.sent) EXPECT_TRUE(m.photo.empty());
}

TEST(RunBothWording, AHostOfOneFamilyIsThatFamilysRunAndSaysSo) {
  twoPaths t;
  t.p4.names["v4only.example"] = "192.0.2.20";
  t.p6.names["v4only.example"] = "192.0.2.20";
  const bothEnd ended = t.run("v4only.example");
  EXPECT_FALSE(ended.both);
  EXPECT_EQ(ended.v4, runEnd::reported);
  EXPECT_FALSE(t.rec.reported);
  EXPECT_TRUE(t.p6.probes.empty());
  EXPECT_TRUE(t.rec.sections.empty());
  EXPECT_FALSE(t.rec.plainRows.empty());
  bool noted = false;
  for (const auto& s : t.rec.statuses) {
    if (!s.starts_with("Running…")) continue;
    EXPECT_TRUE(s.ends_with(kSep + "the host has IPv4 addresses only")) << s;
    noted = true;
  }
  EXPECT_TRUE(noted);
  // The family's own verdict, as any run of one family.
  ASSERT_EQ(t.rec.verdicts.size(), 1u);
  EXPECT_EQ(t.rec.verdicts[0], "Assessment:  HEALTHY — scripted");
}

TEST(RunBothWording, NoICMPv6ProberLeavesIPv4AndSaysWhy) {
  twoPaths t;
  t.p6.createFailure = "scripted: no ICMPv6";
  const bothEnd ended = t.run("dual.example");
  EXPECT_TRUE(ended.both);
  EXPECT_EQ(ended.v4, runEnd::reported);
  ASSERT_TRUE(t.rec.reported);
  EXPECT_NE(t.rec.v4, nullptr);
  EXPECT_EQ(t.rec.v6, nullptr);
  // Once IPv6 has failed (on these fake clocks IPv4 may be through its sweeps by then), every status
  // line carries why.
  bool failedYet = false;
  for (const auto& s : t.rec.statuses) {
    if (contains(s, "ICMPv6")) failedYet = true;
    if (failedYet) {
      const std::string why = "ICMPv6 is not available on this computer.";
      EXPECT_TRUE(s == why || s.ends_with(kSep + why)) << s;
    }
  }
  EXPECT_TRUE(failedYet);
  ASSERT_EQ(t.rec.verdicts.size(), 1u);
  EXPECT_TRUE(t.rec.verdicts[0].starts_with("Assessment:  IPV6_NOT_MEASURED — ")) << t.rec.verdicts[0];
  EXPECT_GE(t.rec.stopAllowed, 1);
}
