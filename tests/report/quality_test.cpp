/*
 * Pins the quality grading to exact text: the threshold function first, then the four-line summary
 * built from hop rows, then the advice for a verdict. Hand-built rows go into qualitySummary, and
 * the tests either split the result and read the grade off each line or compare the entire string.
 * The expected sentences are literals, so a changed word, dash or rounding in the report fails
 * here.
 */
#include "report/quality.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "report_fixtures.h"

namespace {

// sent and recv stay at 100 and 90 whatever loss is passed, so the grades must follow the loss
// field and not a figure recomputed from the counts. hasR marks the row as one that answered.
rowData row(double loss, double avg, double jit, double best = 0, double worst = 0) {
  rowData r;
  r.nr = 5;
  r.addr = testsupport::addr("198.51.100.7");
  r.sent = 100;
  r.recv = 90;
  r.loss = loss;
  r.avg = avg;
  r.best = best;
  r.worst = worst;
  r.jit = jit;
  r.hasR = true;
  return r;
}

const char* kPoor = "POOR — noticeably degraded; expect slow loading, call drops, and lag.";
const char* kFair = "FAIR — usable for browsing/streaming, but video calls and gaming may stutter.";
const char* kGoodJitter =
    "GOOD for browsing/streaming; gaming and video calls may feel slightly inconsistent (jitter).";
const char* kGood = "GOOD — stable for browsing, streaming, video calls, and gaming.";

// The word in the last parentheses of a line: "... (FAIR)" -> "FAIR".
std::string gradeIn(const std::string& line) {
  // The length leaves out both parentheses: in "x (FAIR)" open is 2 and the size 8, so 4
  // characters are taken. The line has to end with the closing parenthesis, or the grade loses its
  // last letter.
  auto open = line.rfind('(');
  return open == std::string::npos ? "" : line.substr(open + 1, line.size() - open - 2);
}

}  // namespace

TEST(Quality, Grade) {
  struct {
    double v, good, fair;
    const char* want;
  } cases[] = {
      {60, 60, 120, "GOOD"}, {60.5, 60, 120, "FAIR"}, {120, 60, 120, "FAIR"}, {120.5, 60, 120, "POOR"},
      {10, 10, 30, "GOOD"},  {30, 10, 30, "FAIR"},    {30.5, 10, 30, "POOR"}, {0, 10, 30, "GOOD"},
  };
  // Both limits belong to the better grade: 60 against 60/120 is still GOOD and 120 still FAIR,
  // while 60.5 and 120.5 each drop one grade.
  for (const auto& c : cases) EXPECT_EQ(gradeText(gradeOf(c.v, c.good, c.fair)), c.want) << c.v;
}

// The overall sentence is not simply the worst of the three grades. Jitter alone lowers it to FAIR
// at most, and the jitter sentence needs GOOD loss and latency: with loss 1.5 and jitter 15, both
// FAIR, the plain FAIR sentence is expected instead.
TEST(Quality, GradesAndOverallSentence) {
  struct {
    double loss, avg, jit;
    const char* lossGrade;
    const char* latencyGrade;
    const char* jitterGrade;
    const char* overall;
  } cases[] = {
      // Loss grades by lower bounds: 1.09 GOOD, 1.1 FAIR, 4.99 FAIR, 5 POOR.
      {1.09, 20, 2, "GOOD", "GOOD", "GOOD", kGood},
      {1.1, 20, 2, "FAIR", "GOOD", "GOOD", kFair},
      {4.99, 20, 2, "FAIR", "GOOD", "GOOD", kFair},
      {5, 20, 2, "POOR", "GOOD", "GOOD", kPoor},
      // Latency: 60 GOOD, 60.5 FAIR, 120 FAIR, 120.5 POOR.
      {0, 60, 2, "GOOD", "GOOD", "GOOD", kGood},
      {0, 60.5, 2, "GOOD", "FAIR", "GOOD", kFair},
      {0, 120, 2, "GOOD", "FAIR", "GOOD", kFair},
      {0, 120.5, 2, "GOOD", "POOR", "GOOD", kPoor},
      // Jitter: 10 GOOD, 30 FAIR (the jitter-GOOD sentence), 30.5 POOR (never worse than FAIR overall).
      {0, 20, 10, "GOOD", "GOOD", "GOOD", kGood},
      {0, 20, 30, "GOOD", "GOOD", "FAIR", kGoodJitter},
      {0, 20, 30.5, "GOOD", "GOOD", "POOR", kFair},
      {0, 20, 90, "GOOD", "GOOD", "POOR", kFair},
      // POOR loss or latency outweighs everything.
      {6, 20, 90, "POOR", "GOOD", "POOR", kPoor},
      {1.5, 20, 15, "FAIR", "GOOD", "FAIR", kFair},
  };
  for (const auto& c : cases) {
    auto lines = text::split(qualitySummary({row(c.loss, c.avg, c.jit)}, "t"), '\n');
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(gradeIn(lines[0]), c.lossGrade) << c.loss;
    EXPECT_EQ(gradeIn(lines[1]), c.latencyGrade) << c.avg;
    EXPECT_EQ(gradeIn(lines[2]), c.jitterGrade) << c.jit;
    EXPECT_EQ(lines[3], std::string("Overall: ") + c.overall) << c.loss << "/" << c.avg << "/" << c.jit;
  }
}

TEST(Quality, SummaryText) {
  EXPECT_EQ(qualitySummary({}, "example.org"), "No replies received — connection quality cannot be measured.");
  rowData silent;
  // recv and hasR keep their defaults, so this is a hop without an answer; alone it gives the same
  // sentence as an empty list.
  silent.nr = 1;
  silent.addr = testsupport::addr("*");
  silent.sent = 10;
  silent.loss = 100;
  EXPECT_EQ(qualitySummary({silent}, "example.org"), "No replies received — connection quality cannot be measured.");

  // The last responding row is graded, behind it a silent one; the target is printed as typed.
  std::vector<rowData> rows = {row(9, 1, 0), row(0.0, 23.456, 2.26, 20.4, 31.6), silent};
  // The first row's 9% loss would grade POOR, so 0.0% (GOOD) shows that the second row was taken.
  // Latency is rounded to whole milliseconds, 31.6 to 32, but jitter keeps one decimal, 2.26 to
  // 2.3.
  EXPECT_EQ(qualitySummary(rows, "example.org"),
            "Real end-to-end loss: 0.0% (GOOD)\n"
            "Latency to example.org: avg 23 ms, best 20 ms, worst 32 ms (GOOD)\n"
            "Jitter: 2.3 ms (GOOD)\n"
            "Overall: GOOD — stable for browsing, streaming, video calls, and gaming.");
}

TEST(Quality, Recommendation) {
  // Fallback advice for verdicts that point to no party the customer could turn to.
  const std::string other =
      "Could not localize the problem — re-run the test (wired, if possible) and compare results.";
  struct {
    verdictKey key;
    std::string want;
  } cases[] = {
      {{verdictKind::client},
       "Check the customer's premises first: re-test on a WIRED (LAN cable) connection, reboot/replace the router, "
       "check cabling and WiFi signal. Escalating to the ISP will not fix loss that starts at the customer's own "
       "equipment."},
      {{verdictKind::healthy},
       "No action needed — the path is clean. If the customer still reports slowness, the issue is likely the "
       "device, an app/server, or WiFi coverage, not the line."},
      // The operator is named Velqor in the advice, whatever its configured name.
      {{verdictKind::home, "Example Net"},
       "The problem is inside the Velqor network — check the identified hop's interface counters, utilization, "
       "and links on our side, then re-test."},
      {{verdictKind::isp},
       "Escalate to the upstream ISP with this report — include the hop where the loss begins and the end-to-end "
       "loss figure."},
      {{verdictKind::transit},
       "The problem is in a transit network between the ISP and the destination — escalate to the upstream with "
       "this report; rerouting may be needed."},
      {{verdictKind::destination},
       "The problem is at the destination's side. Verify with a TCP/app-level test; if confirmed, nothing on the "
       "client or ISP side will fix it."},
      // A special address's side, and no side at all.
      {{verdictKind::special, "Meta"}, other},
      {{verdictKind::unknown}, other},
  };
  for (const auto& c : cases) EXPECT_EQ(recommendFor(c.key), c.want) << verdictText(c.key);
}
