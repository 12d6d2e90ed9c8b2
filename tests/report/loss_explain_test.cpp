/*
 * Checks the loss explanation word for word: which paragraph a lossy hop gets and exactly how it
 * reads. Small builders write out the expected paragraphs with a hop's number, host, owner and
 * percentages filled in, and joined() strings them together in hop order. A table feeds short row
 * lists through rowsOf() into lossExplainRows() and compares whole strings, so a changed word,
 * digit or line feed fails. The last test explains the same rows twice, before and after one hop
 * gets two responders, and expects the note about them as the sole difference.
 */
#include "report/loss_explain.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "report_fixtures.h"

using reporttest::rowLine;
using reporttest::rowsOf;

namespace {

// The opening that the paragraphs share. The owner goes in as it should be displayed, which is why
// the case with empty owners passes "?" here.
std::string head(int nr, const std::string& host, const std::string& owner) {
  return "Hop " + std::to_string(nr) + " (" + host + " — " + owner + "): ";
}

// The six paragraphs, written out as the tool's own wording (without their two closing line feeds).
std::string firstContinues(const std::string& host, const std::string& owner, const std::string& loss,
                           const std::string& ref) {
  // `loss` is hop 1's own figure and `ref` that of the last hop that answered. When hop 1 is the
  // only one answering, it supplies both, hence 10.0 twice in that case.
  return head(1, host, owner) + loss +
         "% loss at the FIRST hop, and the loss continues on every hop after it. Meaning: hop 1 is usually the "
         "client's own router — loss this early is most often a weak WiFi link between the test device and the "
         "router (or a bad LAN cable/port), and once hop 1 loses packets, every hop after it inherits that loss. "
         "Effect: the whole connection degrades (real end-to-end loss: " +
         ref +
         "%). Action: re-test on a WIRED (LAN cable) connection; if the loss disappears, the problem is the WiFi, "
         "not the internet line.";
}
// Hop 1 gets this text where a later hop with the same pattern would get rateLimited(): 20 percent
// at hop 1, then 0 at the destination.
std::string firstClean(const std::string& host, const std::string& owner, const std::string& loss) {
  return head(1, host, owner) + loss +
         "% loss at the FIRST hop, but later hops are clean. Meaning: this can be the router rate-limiting its ICMP "
         "replies, BUT hop 1 is usually the client's own router, so it can also mean an unstable WiFi link between "
         "the test device and the router — do not assume it is harmless. Effect: possibly intermittent slowness on "
         "the client's device. Action: to be sure, re-test on a WIRED (LAN cable) connection; if hop 1 still shows "
         "loss on wired but later hops stay clean, then it is just ICMP rate-limiting and can be ignored.";
}
// One clean hop further on is enough for this verdict. With losses of 0, 25, 0 and 3 percent, hop
// 2 is still expected to get it although the last hop loses packets again.
std::string rateLimited(int nr, const std::string& host, const std::string& owner, const std::string& loss) {
  return head(nr, host, owner) + loss +
         "% loss here, but later hops are clean. Meaning: this router is only de-prioritizing its own ICMP replies "
         "(rate-limiting) — it is NOT dropping your real traffic. Effect: none.";
}
// Meant for the last hop that answered, when the answering hop before it is clean. Silent rows at
// the end do not count: with 0 percent, 4 percent and a silent row, hop 2 is the final hop.
std::string finalOnly(int nr, const std::string& host, const std::string& owner, const std::string& loss) {
  return head(nr, host, owner) + loss +
         "% loss at the final hop with a clean path before it. Meaning: usually the destination itself limiting "
         "ICMP, not the link. Effect: confirm with a TCP/app-level test before treating it as real.";
}
// Both figures appear three times in the text, so a mix-up of hop loss and destination loss cannot
// pass. For 30.0 at the hop and 4.0 at the end the gap is 26 points; a gap of 4, as in 6 against
// 2, calls for real() instead.
std::string inflated(int nr, const std::string& host, const std::string& owner, const std::string& loss,
                     const std::string& ref) {
  return head(nr, host, owner) + loss + "% loss shows here, but only " + ref +
         "% actually reaches the destination. Meaning: if this hop were really dropping " + loss +
         "% of traffic, the destination could not be losing just " + ref +
         "% — so most of this number is the router de-prioritizing its own ICMP replies, stacked on top of a "
         "smaller real loss. Effect: the connection's REAL degradation is about " +
         ref + "% (the destination figure), not " + loss + "%.";
}
// The destination gets this too when the answering hop before it is already lossy, as with 30
// percent followed by 4. finalOnly() would be wrong there, since the path before it is not clean.
std::string real(int nr, const std::string& host, const std::string& owner, const std::string& loss) {
  return head(nr, host, owner) + loss +
         "% loss that continues all the way to the destination. Meaning: this is REAL packet loss and this side "
         "owns the problem. Effect: degrades the connection end-to-end (slowness, retransmits, drops).";
}

// Puts a blank line between paragraphs and nothing after the last, matching the rule checked below
// that the result does not end in a line feed. An empty `out` marks the first paragraph.
std::string joined(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) out += (out.empty() ? "" : "\n\n") + p;
  return out;
}

const char* kLan = "192.168.1.1";
const char* kIsp = "203.0.113.5";
const char* kIsp2 = "203.0.113.9";
const char* kDst = "198.51.100.7";

}  // namespace

TEST(LossExplain, Paragraphs) {
  struct {
    const char* name;
    // The loss is given separately from the number before it, so 99 can stand beside 1.09 in one
    // case and 1.1 in another, one on each side of the threshold.
    std::vector<rowLine> rows;
    // Percentages are typed as literals with one decimal, not formatted from the rows, so the
    // tool's own formatting is tested as well.
    std::string want;
  } cases[] = {
      // No replies anywhere.
      {"no replies", {{"*", "", 0, 100}, {"*", "", 0, 100}}, "No replies received on any hop — cannot analyze loss."},
      // 1.09 % is still clean.
      {"clean path",
       {{kLan, "Client side", 100, 0}, {kDst, "DEST", 99, 1.09}},
       "No hop shows loss above 1.1% — the path is clean end to end, no packet-loss issue."},
      // Hop 1 loss that reaches the end: paragraph 1 shows 15.0 twice; the later hops carry it on.
      {"hop 1 continues",
       {{kLan, "Client side", 85, 15}, {kIsp, "ISP-NET (AS64496)", 85, 15}, {kDst, "DEST", 85, 15}},
       joined({firstContinues(kLan, "Client side", "15.0", "15.0"), real(2, kIsp, "ISP-NET (AS64496)", "15.0"),
               real(3, kDst, "DEST", "15.0")})},
      // Hop 1 loss followed by a clean hop.
      {"hop 1 then clean",
       {{kLan, "Client side", 80, 20}, {kDst, "DEST", 100, 0}},
       firstClean(kLan, "Client side", "20.0")},
      // Hop 1 as the only responding row is R and continues.
      {"hop 1 alone",
       {{kLan, "Client side", 90, 10}, {"*", "", 0, 100}},
       firstContinues(kLan, "Client side", "10.0", "10.0")},
      // A middle row followed by a clean row is rate-limiting; 1.1 % is lossy.
      {"middle rate-limiting",
       {{kLan, "Client side", 100, 0}, {kIsp, "ISP", 90, 10}, {kDst, "DEST", 99, 1.09}},
       rateLimited(2, kIsp, "ISP", "10.0")},
      {"1.1 counts as lossy",
       {{kLan, "Client side", 100, 0}, {kIsp, "ISP", 99, 1.1}, {kDst, "DEST", 100, 0}},
       rateLimited(2, kIsp, "ISP", "1.1")},
      // Only the last responding row lossy.
      {"final hop only",
       {{kLan, "C", 100, 0},
        {kIsp, "I", 100, 0},
        {kIsp2, "I", 100, 0},
        {"*", "", 0, 100},
        {"*", "", 0, 100},
        {"198.51.100.1", "T", 100, 0},
        {kDst, "DEST", 97, 3}},
       finalOnly(7, kDst, "DEST", "3.0")},
      // A rate-limiting hop earlier does not spoil the final hop's clean path.
      {"rate-limiting then final hop",
       {{kLan, "C", 100, 0}, {kIsp, "I", 75, 25}, {kIsp2, "I", 100, 0}, {kDst, "DEST", 97, 3}},
       joined({rateLimited(2, kIsp, "I", "25.0"), finalOnly(4, kDst, "DEST", "3.0")})},
      // 30 vs 4: inflated by ICMP de-prioritization; the end carries the real figure.
      {"inflated middle",
       {{kLan, "C", 100, 0}, {kIsp, "I", 70, 30}, {kDst, "DEST", 96, 4}},
       joined({inflated(2, kIsp, "I", "30.0", "4.0"), real(3, kDst, "DEST", "4.0")})},
      // 6 vs 2: not more than 5 above, so real loss.
      {"real middle",
       {{kLan, "C", 100, 0}, {kIsp, "I", 94, 6}, {kDst, "DEST", 98, 2}},
       joined({real(2, kIsp, "I", "6.0"), real(3, kDst, "DEST", "2.0")})},
      // A silent row between two lossy rows does not stop the first from continuing.
      {"silent row between",
       {{kLan, "C", 100, 0}, {kIsp, "I", 95, 5}, {"*", "", 0, 100}, {kDst, "DEST", 95, 5}},
       joined({real(2, kIsp, "I", "5.0"), real(4, kDst, "DEST", "5.0")})},
      // An empty owner shows "?".
      {"empty owner", {{kLan, "", 100, 0}, {kIsp, "", 90, 10}, {kDst, "", 100, 0}}, rateLimited(2, kIsp, "?", "10.0")},
      // Trailing rows without replies are past R and ignored.
      {"silent tail", {{kLan, "C", 100, 0}, {kIsp, "I", 96, 4}, {"*", "", 0, 100}}, finalOnly(2, kIsp, "I", "4.0")},
  };
  for (const auto& c : cases) {
    // Expected hop numbers count silent rows too: in "final hop only" the destination is hop 7
    // although two rows before it never answered.
    auto got = lossExplainRows(rowsOf(c.rows));
    EXPECT_EQ(got, c.want) << c.name;
    // The empty check must come first, because back() on an empty string is undefined.
    EXPECT_TRUE(got.empty() || got.back() != '\n') << c.name;
  }
}

// Hops 2 and 3 both lose 20 percent, so each gets the paragraph for real loss, and only hop 2 is
// given several responders.
TEST(LossExplain, AHopThatSeveralRoutersAnswerSaysSo) {
  auto rows = reporttest::rowsOf({{"192.168.1.1", "Client side", 100, 0},
                                  {"203.0.113.1", "TRANSIT", 80, 20},
                                  {"198.51.100.7", "DEST", 80, 20}});
  const std::string one = lossExplainRows(rows);
  EXPECT_EQ(one.find("Note:"), std::string::npos) << "one responder: as before";
  rows[1].responders = {{testsupport::ip("203.0.113.1"), "", 40, 1, 1, 1}, {testsupport::ip("203.0.113.2"), "", 40, 1, 1, 1}};
  const std::string two = lossExplainRows(rows);
  // The search text includes the blank line after the paragraph. Hop 3's paragraph has the same
  // ending but comes last, without line feeds, so only hop 2's is replaced and a note on the wrong
  // hop would fail.
  EXPECT_EQ(two, text::replaceAll(one, "end-to-end (slowness, retransmits, drops).\n\n",
                                  "end-to-end (slowness, retransmits, drops). Note: 2 routers answer at this hop "
                                  "(203.0.113.1, 203.0.113.2) — a load balancer spreads the probes over them, so "
                                  "this hop's loss and times mix their paths.\n\n"));
}
