/*
 * Checks where the loss that reaches the end of a path is said to begin. Small hop tables become
 * rows, and findLossOnset must sort them into silent, clean or lossy and point at the right row.
 * The second test puts the same rows through analyze, the loss explanation and findLossOnset,
 * which have to name the same hop. Loss at a hop followed by clean ones is rate limiting and must
 * not move the onset in any of them.
 */
#include "collect/onset.h"

#include <gtest/gtest.h>

#include "base/ipaddr.h"
#include "base/text.h"
#include "report/analysis.h"
#include "report/loss_explain.h"
#include "support/test_support.h"

namespace {

struct hopLine {
  int recv;  // of 100 probes
  double loss;
  const char* ip = nullptr;  // none: 192.0.2.N for a hop that answered
  const char* asn = "";
};

// Hops are numbered from 1 in list order, so the row at index i is hop i + 1. Loss is taken as
// given and not derived from recv, which lets a case state 26.3 for 74 of 100 replies.
std::vector<rowData> rowsOf(const std::vector<hopLine>& lines) {
  std::vector<rowData> rows;
  for (const auto& l : lines) {
    rowData r;
    r.nr = static_cast<int64_t>(rows.size()) + 1;
    if (l.ip)
      r.addr = testsupport::addr(l.ip);
    else if (l.recv > 0)
      r.addr = ipaddr::v4(192, 0, 2, static_cast<uint8_t>(r.nr));
    r.sent = 100;
    r.recv = l.recv;
    r.loss = l.loss;
    r.hasR = l.recv > 0;
    r.asn = l.asn;
    // Equal times at all hops leave loss and addresses as what tells the rows apart.
    r.avg = r.best = r.worst = 10;
    rows.push_back(r);
  }
  return rows;
}

// The hop of the first paragraph the loss explanation does not call rate-limiting; 0 for none.
int64_t explainedOnset(const std::string& explanation) {
  for (const auto& p : text::split(explanation, '\n')) {
    if (!text::startsWith(p, "Hop ") || p.find("but later hops are clean") != std::string::npos) continue;
    // The number starts after the four characters of "Hop ", and stoll stops at the first
    // character that is no digit.
    return std::stoll(p.substr(4));
  }
  return 0;
}

}  // namespace

// at and cleanBefore are indexes into the rows, not hop numbers, and -1 means there is none. For
// clean, lossy, silent, silent the finding is at 1 with cleanBefore 0: the loss begins at hop 2,
// after a clean hop 1.
TEST(Onset, HowTheRunEnds) {
  const hopLine silent{0, 100}, clean{100, 0}, under{99, 1.0}, lossy{70, 30};
  struct {
    const char* name;
    std::vector<hopLine> hops;
    runState state;
    int at;
    int cleanBefore;
  } cases[] = {
      {"no hops", {}, runState::silent, -1, -1},
      {"no hop answered", {silent, silent}, runState::silent, -1, -1},
      {"clean to the end", {clean, clean, clean}, runState::clean, -1, -1},
      {"1.0 % at the end is under the bar", {clean, under}, runState::clean, -1, -1},
      {"a rate limiter and a clean end", {clean, lossy, clean}, runState::clean, -1, -1},
      {"loss from the first hop: the link starts at the client", {lossy, lossy, lossy}, runState::lossy, 0, -1},
      {"silent hops after the end are not the end", {clean, lossy, silent, silent}, runState::lossy, 1, 0},
  };
  for (const auto& c : cases) {
    const onsetFinding got = findLossOnset(rowsOf(c.hops));
    EXPECT_EQ(got.state, c.state) << c.name;
    EXPECT_EQ(got.at, c.at) << c.name;
    EXPECT_EQ(got.cleanBefore, c.cleanBefore) << c.name;
  }
}

TEST(Onset, TheVerdictTheExplanationAndTheCollectorAgree) {
  addressBook book(testsupport::makeIdentity("198.18.4.0/23", "64500", "", "100.64.0.0/10", "Velqor"));
  const hopLine lan{100, 0, "192.168.1.1"};
  struct {
    const char* name;
    std::vector<hopLine> hops;  // the last is the destination
    int64_t hop;
    const char* verdict;
  } cases[] = {
      // As the golden assessment: an ISP router at hop 4 rate-limits, the loss that reaches the server
      // begins at hop 6.
      {"a rate-limiting ISP hop before the ISP's own loss",
       {lan,
        {100, 0, "100.64.12.1"},
        {100, 0, "203.0.113.1", "64496"},
        {74, 26.3, "203.0.113.14", "64496"},
        {100, 0, "203.0.113.29", "64496"},
        {97, 3.3, "203.0.113.41", "64496"},
        {96, 3.7, "198.18.4.1", "64500"},
        {97, 3, "198.51.100.80", "65540"}},
       6,
       "ISP"},
      // The first lossy hop is the ISP's; the loss that reaches the server is the transit network's.
      {"a rate-limiting ISP hop before transit loss",
       {lan,
        {100, 0, "203.0.113.1", "64496"},
        {70, 30, "203.0.113.14", "64496"},
        {100, 0, "203.0.113.29", "64496"},
        {96, 4, "192.0.2.65", "64510"},
        {96, 4, "198.51.100.80", "65540"}},
       5,
       "TRANSIT"},
      {"loss from the first hop on", {{88, 12, "192.168.1.1"}, {88, 12, "203.0.113.1", "64496"}, {88, 12, "198.51.100.80"}},
       1,
       "CLIENT"},
      {"silent hops inside the loss",
       {lan, {0, 100}, {94, 6, "203.0.113.1", "64496"}, {0, 100}, {94, 6, "198.51.100.80", "65540"}},
       3,
       "ISP"},
  };
  // In the transit case hop 3 loses 30 % but hop 4 nothing, so hop 3 is passed over; hops 5 and 6
  // both lose 4 % and the onset is 5. In the last case the silent hop 4 does not break the loss
  // running from hop 3 to hop 5.
  for (const auto& c : cases) {
    analysisResult r;
    r.targetIPs = {testsupport::ip("198.51.100.80")};
    r.reached = true;
    r.hops = rowsOf(c.hops);
    analyze(r, book);
    EXPECT_EQ(verdictText(r.verdict), c.verdict) << c.name;
    EXPECT_EQ(r.onsetTTL, c.hop) << c.name;
    // The full stop belongs to the search: without it "hop 6" would also match "hop 60".
    EXPECT_NE(r.detail.find("beginning at hop " + std::to_string(c.hop) + "."), std::string::npos)
        << c.name << ": " << r.detail;
    EXPECT_EQ(explainedOnset(lossExplainRows(r.hops)), c.hop) << c.name;
    const onsetFinding o = findLossOnset(r.hops);
    // Has to stop the test here: without a loss at is -1, and the cast below would turn it into a
    // huge index.
    ASSERT_EQ(o.state, runState::lossy) << c.name;
    EXPECT_EQ(r.hops[static_cast<size_t>(o.at)].nr, c.hop) << c.name;
  }
}
