#include "report/texts.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "report/loss_explain.h"
#include "report/quality.h"
#include "report_fixtures.h"
#include "support/test_support.h"

using namespace std::chrono_literals;
using testsupport::kVersion;

namespace {

rowData row(int64_t nr, const std::string& host, const std::string& owner, int64_t sent, int64_t recv, double best,
            double avg, double worst, double last, double jit) {
  rowData r;
  r.nr = nr;
  r.addr = testsupport::addr(host);
  r.owner = owner;
  r.sent = sent;
  r.recv = recv;
  r.loss = sent > 0 ? static_cast<double>(sent - recv) / static_cast<double>(sent) * 100 : 0;
  r.hasR = recv > 0;
  if (r.hasR) {
    r.best = best;
    r.avg = avg;
    r.worst = worst;
    r.last = last;
    r.jit = jit;
  }
  return r;
}

const wallTime kStart{2026, 12, 15, 14, 3, 7, 120};

}  // namespace

TEST(Texts, Milliseconds) {
  struct {
    double in;
    const char* want;
  } cases[] = {
      {0, "0"}, {0.5, "1"}, {2.5, "3"}, {2.49, "2"}, {1000.4, "1000"}, {1.5, "2"}, {0.49, "0"}, {999.5, "1000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ms(c.in), c.want) << c.in;
}

TEST(Texts, Trunc) {
  struct {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      // A 20-byte host keeps its first 16 bytes.
      {"abcdefghijklmnopqrst", 16, "abcdefghijklmnop"},
      // A 30-byte owner keeps 24.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 24, "ABCDEFGHIJKLMNOPQRSTUVWX"},
      // The ellipsis would end at byte 25: only the 22 ASCII characters stay.
      {"ABCDEFGHIJKLMNOPQRSTUV…more", 24, "ABCDEFGHIJKLMNOPQRSTUV"},
      // Exactly at the limit, and shorter, stay whole.
      {"ABCDEFGHIJKLMNOPQRSTUVWX", 24, "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"LAN", 24, "LAN"},
      // Two-byte characters: 24 bytes hold 12 of them; 23 bytes only 11.
      {"АБВГДЕЖЗИКЛМН", 24, "АБВГДЕЖЗИКЛМ"},
      {"АБВГДЕЖЗИКЛМН", 23, "АБВГДЕЖЗИКЛ"},
  };
  for (const auto& c : cases) EXPECT_EQ(trunc(c.in, c.n), c.want) << c.in;
}

TEST(Texts, Escape) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"a&b", "a&amp;b"},
      // The ampersand goes first, so an existing entity is escaped once, as text.
      {"&lt;", "&amp;lt;"},
      {"<b>\"x\" 'y'</b>", "&lt;b&gt;\"x\" 'y'&lt;/b&gt;"},
      {"a — b…", "a — b…"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(esc(c.in), c.want) << c.in;
}

TEST(Texts, TimeStamps) {
  struct {
    wallTime t;
    const char* stamp;
    const char* offset;
  } cases[] = {
      {kStart, "2026-12-15 14:03:07", "+02:00"},
      {{2027, 1, 2, 3, 4, 5, 0}, "2027-01-02 03:04:05", "+00:00"},
      {{2026, 7, 1, 23, 59, 59, -330}, "2026-07-01 23:59:59", "-05:30"},
      {{2026, 7, 1, 0, 0, 0, 345}, "2026-07-01 00:00:00", "+05:45"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stampText(c.t), c.stamp);
    EXPECT_EQ(offsetText(c.t), c.offset);
  }
}

TEST(Texts, RowsTable) {
  std::vector<rowData> rows = {
      row(1, "192.168.1.1", "Client side", 30, 30, 0.4, 1.5, 2.5, 1.49, 0.35),
      // Never replied: 100.0 % and a dash in every time column.
      row(2, "*", "", 30, 0, 0, 0, 0, 0, 0),
      // A long owner is cut by bytes; the ellipsis would straddle byte 24; wide values are not cut.
      row(13, "192.0.2.113", "ABCDEFGHIJKLMNOPQRSTUV…tail", 3, 2, 1000.4, 123456.5, 2.5, 0.5, 12.25),
      // Widths count characters: twelve two-byte letters fill half the owner column.
      row(4, "203.0.113.5", "АБВГДЕЖЗИКЛМН", 10, 10, 5, 6, 7, 8, 1),
      // A single "…" pads as one character.
      row(5, "198.51.100.7", "…", 10, 9, 5, 6, 7, 8, 1.05),
  };
  EXPECT_EQ(rowsTable(rows),
            " Nr Hostname         Owner / Network           Loss%  Sent  Recv  Best  Avrg Worst  Last   Jit\n"
            "  1 192.168.1.1      Client side                 0.0    30    30     0     2     3     1   0.3\n"
            "  2 *                                          100.0    30     0     -     -     -     -     -\n"
            " 13 192.0.2.113      ABCDEFGHIJKLMNOPQRSTUV     33.3     3     2  1000 123457     3     1  12.2\n"
            "  4 203.0.113.5      АБВГДЕЖЗИКЛМ                0.0    10    10     5     6     7     8   1.0\n"
            "  5 198.51.100.7     …                          10.0    10     9     5     6     7     8   1.1\n");
  EXPECT_EQ(rowsTable({}),
            " Nr Hostname         Owner / Network           Loss%  Sent  Recv  Best  Avrg Worst  Last   Jit\n");
}

TEST(Texts, RowsTableKeepsItsColumnsWithWideAndCombiningOwners) {
  // Cut to 24 bytes as ever, then padded to the owner column's 24 columns of a monospaced font, so
  // the loss and every column after it start where the header's do.
  std::vector<rowData> rows = {
      row(1, "192.0.2.1", "日本語ネットワーク株式会社テスト", 10, 10, 5, 6, 7, 8, 1),
      row(2, "192.0.2.2", "Cafe\u0301 Re\u0301seau Ne\u0301t (AS64496)", 10, 9, 5, 6, 7, 8, 1),
      row(3, "192.0.2.3", "\U0001F4E1 Satellite ISP", 10, 8, 5, 6, 7, 8, 1),
      row(4, "192.0.2.4", "한국통신 (AS4766)", 10, 10, 5, 6, 7, 8, 1),
  };
  const std::string table = rowsTable(rows);
  const auto lines = text::split(table, '\n');
  ASSERT_EQ(lines.size(), 6u);
  // Every line as wide as the header, and the 49 columns after the owner are plain ASCII:
  // the owner field takes the same 24 columns on every line.
  for (size_t i = 1; i < 5; i++) {
    EXPECT_EQ(text::columns(lines[i]), text::columns(lines[0])) << lines[i];
    EXPECT_EQ(text::columns(lines[i].substr(0, lines[i].size() - 49)), 45u) << lines[i];
  }
  EXPECT_EQ(lines[1].substr(0, lines[1].size() - 49), "  1 192.0.2.1        日本語ネットワー        ") << "cut at 24 bytes, whole characters";
}

TEST(Texts, RowsTableWithNames) {
  // The command's --names table: a Name column right of the address, as wide as the longest name.
  std::vector<rowData> rows = {row(1, "192.168.1.1", "Client side", 30, 30, 0.4, 1.5, 2.5, 1.49, 0.35),
                               row(2, "*", "", 30, 0, 0, 0, 0, 0, 0),
                               row(3, "203.0.113.1", "EXAMPLE-ISP (AS64496)", 30, 27, 5, 6, 7, 8, 1)};
  rows[0].name = "gw.home";
  rows[2].name = "ae-3.r21.fra02.transit.example";
  EXPECT_EQ(rowsTableWithNames(rows),
            " Nr Hostname         Name                           Owner / Network           Loss%  Sent  Recv  Best"
            "  Avrg Worst  Last   Jit\n"
            "  1 192.168.1.1      gw.home                        Client side                 0.0    30    30     0"
            "     2     3     1   0.3\n"
            "  2 *                                                                         100.0    30     0     -"
            "     -     -     -     -\n"
            "  3 203.0.113.1      ae-3.r21.fra02.transit.example EXAMPLE-ISP (AS64496)      10.0    30    27     5"
            "     6     7     8   1.0\n");
  EXPECT_EQ(rowsTable(rows).find("gw.home"), std::string::npos) << "the Copy and Telegram table has no names";
}

TEST(Texts, RowsTableWidensItsAddressColumnForIPv6) {
  // The longest address sets the column's width; no address is cut, every other column stays.
  std::vector<rowData> rows = {row(1, "fd00:77::1", "LAN (private)", 30, 30, 0.4, 1.5, 2.5, 1.49, 0.35),
                               row(2, "*", "", 30, 0, 0, 0, 0, 0, 0),
                               row(3, "2001:db8:113:0:abcd:ef01:2345:6789", "EXAMPLE-ISP (AS64496)", 30, 27, 5, 6, 7,
                                   8, 1)};
  EXPECT_EQ(rowsTable(rows),
            " Nr Hostname                           Owner / Network           Loss%  Sent  Recv  Best  Avrg Worst  Last"
            "   Jit\n"
            "  1 fd00:77::1                         LAN (private)               0.0    30    30     0     2     3     1"
            "   0.3\n"
            "  2 *                                                            100.0    30     0     -     -     -     -"
            "     -\n"
            "  3 2001:db8:113:0:abcd:ef01:2345:6789 EXAMPLE-ISP (AS64496)      10.0    30    27     5     6     7     8"
            "   1.0\n");
}

TEST(Texts, AssessmentUsesCrLfThroughout) {
  analysisResult r;
  r.targetSpec = "example.org";
  r.verdict = {verdictKind::transit};
  r.detail = "Detail.";
  std::vector<rowData> rows = {row(1, "192.168.1.1", "Client side", 100, 100, 1, 1, 1, 1, 0),
                               row(2, "192.0.2.1", "", 100, 90, 5, 6, 7, 8, 1),
                               row(3, "198.51.100.7", "", 100, 95, 5, 6, 7, 8, 1)};
  r.hops = rows;
  // 251.5 s rounds half away from zero to 4m12s. Built with line feeds; the window keeps it with CR LF.
  const std::string plain = buildAssessText(r, kStart, 251500ms);
  const std::string text = text::crlf(plain);
  std::string expected = "VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n" + std::string(60, '=') +
                         "\nTarget: example.org\nStart: 2026-12-15 14:03:07   Ran for: 4m12s   (v" + kVersion +
                         ")\n\n"
                         "OVERALL ASSESSMENT\nTRANSIT — Detail.\n\nCONNECTION QUALITY\n" +
                         qualitySummary(rows, "example.org") + "\n\nLOSS ANALYSIS (PER HOP)\n" + lossExplainRows(rows) +
                         "\n\nRECOMMENDATION\n" + recommendFor({verdictKind::transit}) + "\n";
  EXPECT_EQ(plain, expected);
  EXPECT_EQ(text, text::replaceAll(expected, "\n", "\r\n"));
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  EXPECT_EQ(text.find(" Nr Hostname"), std::string::npos) << "the assessment has no rows table";
  // The loss and quality sections have several lines of their own.
  EXPECT_NE(text.find("% (POOR)\r\nLatency to example.org: avg 6 ms"), std::string::npos);
  // 251.4999 s stays 4m11s.
  EXPECT_NE(buildAssessText(r, kStart, 251499999us).find("Ran for: 4m11s   (v" + kVersion + ")"),
            std::string::npos);
}

TEST(Texts, Messages) {
  analysisResult r;
  r.targetSpec = "example.org";
  r.verdict = {verdictKind::isp};
  r.detail = "Loss <here> & there.";
  std::vector<rowData> rows = {row(1, "192.168.1.1", "A&B <lab>", 100, 100, 1, 1, 1, 1, 0),
                               row(2, "198.51.100.7", "", 100, 96, 5, 6, 7, 8, 1)};
  r.hops = rows;
  auto msgs = buildMessages(r, "PC-01 <lab>", kStart, 253s, "");
  ASSERT_EQ(msgs.size(), 4u);
  // An empty site leaves no site line.
  EXPECT_EQ(msgs[0], "<b>Velqor Path Diagnostic</b> v" + kVersion +
                         "\nHost: PC-01 &lt;lab&gt;\nTarget: example.org\n"
                         "Start: 2026-12-15 14:03:07 +02:00\nRan for: 4m13s\n\nISP — Loss &lt;here&gt; &amp; there.");
  EXPECT_EQ(msgs[1], "<pre>" + esc(rowsTable(rows)) + "</pre>");
  EXPECT_NE(msgs[1].find("A&amp;B &lt;lab&gt;"), std::string::npos);
  EXPECT_EQ(msgs[2], "<b>Loss analysis (per hop)</b>\n" + esc(lossExplainRows(rows)));
  EXPECT_EQ(msgs[3], "<b>Connection quality</b>\n" + esc(qualitySummary(rows, "example.org")) +
                         "\n\n<b>Recommendation</b>\n" +
                         "Escalate to the upstream ISP with this report — include the hop where the loss begins and "
                         "the end-to-end loss figure.");

  msgs = buildMessages(r, "", kStart, 0s, "Lab & Annex");
  EXPECT_EQ(msgs[0].substr(0, msgs[0].find("Target:")),
            "<b>Velqor Path Diagnostic</b> v" + kVersion + "\nSite: Lab &amp; Annex\nHost: \n");
  EXPECT_NE(msgs[0].find("\nRan for: 0s\n"), std::string::npos);
}

TEST(Texts, LossMessageCap) {
  analysisResult r;
  r.targetSpec = "t";
  // One rate-limiting hop whose owner text sets the message length.
  auto rowsWith = [](const std::string& owner) {
    return std::vector<rowData>{row(1, "192.168.1.1", "C", 100, 100, 1, 1, 1, 1, 0),
                                row(2, "192.0.2.1", owner, 100, 80, 1, 1, 1, 1, 0),
                                row(3, "198.51.100.7", "D", 100, 100, 1, 1, 1, 1, 0)};
  };
  auto lossMessage = [&](const std::string& owner) {
    r.hops = rowsWith(owner);
    return buildMessages(r, "h", kStart, 0s, {})[2];
  };
  const size_t base = lossMessage("").size() - 1;  // the empty owner prints as "?"
  ASSERT_LT(base, 3900u);
  const std::string exact(3900 - base, 'x');

  // Exactly 3900 bytes go whole.
  auto whole = lossMessage(exact);
  EXPECT_EQ(whole.size(), 3900u);
  EXPECT_EQ(whole.find("…"), std::string::npos);

  struct {
    const char* name;
    std::string owner;
    size_t minKept;  // the cut may move back this far to keep characters and entities whole
  } cases[] = {
      // One byte over: cut at 3900 and marked.
      {"ascii", exact + "y", 3900},
      // Two-byte characters: never half a character.
      {"cyrillic", exact.substr(1) + "ЖЖЖЖ", 3899},
      // Escaped ampersands: never half an entity.
      {"entities", exact.substr(2) + "&&&&&&", 3896},
  };
  for (const auto& c : cases) {
    auto cut = lossMessage(c.owner);
    auto full = "<b>Loss analysis (per hop)</b>\n" + esc(lossExplainRows(rowsWith(c.owner)));
    ASSERT_GT(full.size(), 3900u) << c.name;
    ASSERT_TRUE(text::startsWith(cut.substr(cut.size() - 3), "…")) << c.name;
    std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_LE(kept.size(), 3900u) << c.name;
    EXPECT_GE(kept.size(), c.minKept) << c.name;
    EXPECT_EQ(full.substr(0, kept.size()), kept) << c.name;
    EXPECT_EQ(text::cutBytes(kept, kept.size()), kept) << c.name;
    auto amp = kept.rfind('&');
    EXPECT_TRUE(amp == std::string::npos || kept.find(';', amp) != std::string::npos) << c.name;
  }
}
