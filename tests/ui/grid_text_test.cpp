/*
 * Checks the texts made from hop rows: the grid's cells, the clipboard text, and the subject and
 * caption of a hop's timeline. Rows are filled by hand and, for the clipboard and the two-family
 * grid, handed to a sharedState that gridText and gridLines then read from. Expected tables and
 * loss analyses come partly from rowsTable and lossExplainRows, so those parts check the
 * arrangement, not the wording.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "report/loss_explain.h"
#include "report/texts.h"
#include "ui/fake_view.h"
#include "ui/grid_text.h"
#include "ui/timeline_subject.h"
#include "ui/shared_state.h"

TEST(GridText, Cells) {
  rowData silent;
  silent.nr = 3;
  silent.addr = testsupport::addr("*");
  silent.loss = 100;
  silent.sent = 4;
  auto c = gridCells(silent);
  // A hop without replies still shows its loss and counts, but each of the five time columns holds
  // a dash instead of a zero that would look measured.
  EXPECT_EQ(c, (std::array<std::string, kGridColumns>{"3", "*", "", "", "100.0", "4", "0", "-", "-", "-", "-", "-"}));
  rowData r;
  r.nr = 1;
  r.addr = testsupport::addr("192.0.2.1");
  r.owner = "Client side";
  r.loss = 12.5;
  r.sent = 8;
  r.recv = 7;
  // The times are chosen around the rounding edge: 0.5 shows as 1, 2.5 as 3, 2.49 as 2 and 1000.4
  // as 1000. Jitter keeps one decimal, and 2.25 shows as 2.2.
  r.best = 0.5;
  r.avg = 2.5;
  r.worst = 2.49;
  r.last = 1000.4;
  r.jit = 2.25;
  r.hasR = true;
  r.name = "gw.example.net";
  EXPECT_EQ(gridCells(r), (std::array<std::string, kGridColumns>{"1", "192.0.2.1", "gw.example.net", "Client side", "12.5",
                                                                 "8", "7", "1", "3", "2", "1000", "2.2"}));
  r.loss = 0;
  EXPECT_EQ(gridCells(r)[4], "0.0");
  // Two more addresses answered the hop: the mark after the address; the figures stay the TTL's.
  r.responders = {{testsupport::ip("192.0.2.1"), "", 3, 1, 1, 1}, {testsupport::ip("192.0.2.2"), "", 2, 1, 1, 1},
                  {testsupport::ip("192.0.2.3"), "", 2, 1, 1, 1}};
  EXPECT_EQ(gridCells(r)[1], "192.0.2.1 +2");
  EXPECT_EQ(rowCells(r)[1], "192.0.2.1") << "the tables stay as they were";
}

TEST(GridText, ClipboardText) {
  sharedState s;
  // With no host and no rows there is no Host line, yet the table of no rows and the loss analysis
  // heading still appear.
  EXPECT_EQ(gridText("", s), rowsTable({}) +
                                 "\nLoss analysis (per hop):\nNo replies received on any hop — "
                                 "cannot analyze loss.\n");
  std::vector<rowData> rows(1);
  rows[0].nr = 1;
  rows[0].addr = testsupport::addr("192.0.2.1");
  rows[0].sent = rows[0].recv = 5;
  rows[0].hasR = true;
  s.setRowsSafe(rows);
  s.setVerdictSafe("Assessment:  HEALTHY — fine");
  std::string t = gridText("a.example, b.example", s);
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(t.rfind("Host: a.example, b.example\n" + rowsTable(rows), 0), 0u);
  EXPECT_NE(t.find("\nLoss analysis (per hop):\nNo hop shows loss above 1.1%"), std::string::npos);
  const std::string tail = "issue.\n\nAssessment:  HEALTHY — fine\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap round and
  // substr throw.
  ASSERT_GT(t.size(), tail.size());
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

TEST(GridText, BothFamiliesEachUnderItsHeading) {
  // Two hops with five replies to five probes each, so neither family shows loss.
  auto hops = [](const char* a, const char* b) {
    std::vector<rowData> rows(2);
    for (int i = 0; i < 2; i++) {
      rows[i].nr = i + 1;
      rows[i].addr = testsupport::addr(i == 0 ? a : b);
      rows[i].sent = rows[i].recv = 5;
      rows[i].hasR = true;
    }
    return rows;
  };
  const auto rows4 = hops("192.0.2.1", "192.0.2.20"), rows6 = hops("2001:db8::1", "2001:db8:2::20");
  sharedState s;
  // IPv6's rows may come first; the grid still shows IPv4 on top.
  s.setFamilyRowsSafe(true, "2001:db8:2::20", rows6);
  s.setFamilyRowsSafe(false, "192.0.2.20", rows4);
  s.setVerdictSafe("Assessment:  BOTH_CLEAN — fine");
  s.setComparisonSafe("IPv4: 192.0.2.20 — reached.\nBOTH_CLEAN — fine\n");
  const std::string t = gridText("dual.example", s);
  const std::string explain = "\nLoss analysis (per hop):\n" + lossExplainRows(rows4) + "\n";
  // Each family's table is followed at once by its own loss analysis, before the next family's
  // heading.
  EXPECT_EQ(t.rfind("Host: dual.example\nIPv4 — 192.0.2.20\n" + rowsTable(rows4) + explain +
                        "\nIPv6 — 2001:db8:2::20\n" + rowsTable(rows6),
                    0),
            0u)
      << t;
  // The comparison comes after the last family's analysis, and the verdict closes the text once
  // for both families.
  EXPECT_TRUE(t.ends_with(lossExplainRows(rows6) + "\n\nIPv4 AND IPv6 COMPARED\nIPv4: 192.0.2.20 — reached.\n"
                          "BOTH_CLEAN — fine\n\nAssessment:  BOTH_CLEAN — fine\n"))
      << t;

  // The grid: a heading line per family, which opens no hop; the lines after it are its hops.
  const auto grid = s.latest().first;
  ASSERT_TRUE(grid);
  const auto lines = gridLines(*grid);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(gridCells(lines[0])[0], "IPv4");
  EXPECT_EQ(gridCells(lines[0])[1], "192.0.2.20");
  EXPECT_EQ(gridCells(lines[3])[0], "IPv6");
  EXPECT_EQ(gridCells(lines[5])[1], "2001:db8:2::20");
  for (size_t line : {0u, 3u, 6u}) EXPECT_FALSE(hopAtLine(*grid, line).has_value()) << line;
  const auto hop = hopAtLine(*grid, 5);
  ASSERT_TRUE(hop.has_value());
  EXPECT_EQ((*grid)[hop->section].family, "IPv6");
  EXPECT_EQ(hop->hop, 2);

  // A run of one family afterwards: no heading rows at all, and no comparison.
  s.runStarting();
  s.setRowsSafe(rows4);
  EXPECT_EQ(gridText("", s).find("COMPARED"), std::string::npos);
  EXPECT_EQ(gridLines(*s.latest().first).size(), 2u);
  EXPECT_EQ(hopAtLine(*s.latest().first, 0)->hop, 1);
}

TEST(TimelineSubject, TheHopsAddressAndOwnerFromTheRows) {
  std::vector<rowData> rows(3);
  for (int i = 0; i < 3; i++) rows[i].nr = i + 1;
  rows[0].addr = testsupport::addr("192.168.1.1");
  rows[0].owner = "Client side";
  rows[2].addr = testsupport::addr("2001:db8::10");
  rows[2].owner = "DEST-NET (AS64511)";
  const struct {
    int hop;
    std::string address, owner;
    // The hop to compare with, 0 for none. Hops 1 and 2 both get 3, the end of the path, not
    // simply the next hop.
    int comparison;
  } cases[] = {
      {1, "192.168.1.1", "Client side", 3},
      {2, "*", "", 3},                          // a hop that never answered
      {3, "2001:db8::10", "DEST-NET (AS64511)", 0},  // the last hop has nothing behind it
      {4, "*", "", 3},                          // not (or no longer) in the rows
  };
  for (const auto& c : cases) {
    const timelineSubject s = subjectOf(rows, c.hop);
    EXPECT_EQ(s.hop, c.hop);
    EXPECT_EQ(s.address, c.address) << c.hop;
    // Hop 2 has a row without an address and hop 4 has no row; both must give the same "*" and
    // empty owner.
    EXPECT_EQ(s.owner, c.owner) << c.hop;
    EXPECT_EQ(s.comparisonHop, c.comparison) << c.hop;
  }
}

TEST(TimelineSubject, ANameInTheCaptionAndEveryResponderWithItsCounts) {
  std::vector<rowData> rows(1);
  rows[0].nr = 1;
  rows[0].addr = testsupport::addr("203.0.113.1");
  rows[0].name = "r1.example";
  timelineSubject s = subjectOf(rows, 1);
  EXPECT_EQ(captionOf(s), "Hop 1 timeline — 203.0.113.1 (r1.example)");
  EXPECT_TRUE(s.responders.empty()) << "one address: nothing more to list";
  rows[0].responders = {{testsupport::ip("203.0.113.1"), "r1.example", 12, 0.4, 1.2, 3.6},
                        {testsupport::ip("203.0.113.2"), "", 1, 5, 5, 5}};
  s = subjectOf(rows, 1);
  // Times are rounded to whole milliseconds, so 0.4, 1.2 and 3.6 become 0, 1 and 4. A single
  // answer takes the singular, and a responder without a name gets no brackets.
  EXPECT_EQ(s.responders, (std::vector<std::string>{
                              "203.0.113.1 (r1.example) — 12 answers, best 0 ms, avg 1 ms, worst 4 ms",
                              "203.0.113.2 — 1 answer, best 5 ms, avg 5 ms, worst 5 ms"}));
  rows[0].name.clear();
  // The caption takes the name from the row: the first responder still has one, but it is not used
  // in its place.
  EXPECT_EQ(captionOf(subjectOf(rows, 1)), "Hop 1 timeline — 203.0.113.1");
}
