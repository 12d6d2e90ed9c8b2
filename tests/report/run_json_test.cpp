/*
 * Checks the JSON form of a run as text, without a JSON parser: string escaping first, then hop
 * objects, the probed address, the loss onset and the report id. Most tests fill an analysisResult
 * by hand, pass it to runJson and search the document for an exact fragment. Key order, spacing,
 * line breaks and decimals are therefore part of what is pinned, and a harmless-looking layout
 * change fails here.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "report/run_json.h"
#include "report_fixtures.h"

// The nul case passes its length, 13, because a string built from the bare literal would end at
// the embedded nul. Its literal is also split after \x07, since a hex escape would swallow the
// "de" of "del". A cut sequence gives one U+FFFD for each of its bytes, hence two for \xE2\x80.
TEST(RunJson, StringsAlwaysParse) {
  struct {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
      {"line\nfeed\r\ttab", "\"line\\nfeed\\r\\ttab\""},
      {std::string("nul\0bell\x07"
                   "del\x7f",
                   13),
       "\"nul\\u0000bell\\u0007del\\u007f\""},
      {"em dash — stays", "\"em dash — stays\""},
      // Bytes that are not UTF-8 (a lone continuation byte, a cut sequence) become U+FFFD.
      {"bad \x80 cut \xE2\x80", "\"bad \xEF\xBF\xBD cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.want) << c.in;
  // The offset is in minutes: -210 is minus 3 hours 30.
  EXPECT_EQ(isoTime(wallTime{2026, 12, 15, 14, 3, 7, -210}), "2026-12-15T14:03:07-03:30");
}

TEST(RunJson, EveryControlByteIsEscaped) {
  // JSON allows none of U+0000-U+001F raw; DEL is escaped too, so no terminal acts on it.
  static const char* hex = "0123456789abcdef";
  for (int c = 0; c < 0x20; c++) {
    std::string want = c == '\n'   ? "\\n"
                       : c == '\r' ? "\\r"
                       : c == '\t' ? "\\t"
                                   : std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    EXPECT_EQ(jsonString(std::string(1, static_cast<char>(c))), "\"" + want + "\"") << "byte " << c;
  }
  EXPECT_EQ(jsonString("\x7f"), "\"\\u007f\"");
}

TEST(RunJson, AHopObjectHasEveryColumnInItsPlace) {
  // Every time of the hop differs from the others, so a column taken from its neighbour shows.
  rowData r;
  r.nr = 3;
  r.addr = testsupport::addr("192.0.2.3");
  r.owner = "Owner \"3\"";
  r.sent = 10;
  r.recv = 8;
  // Agrees with the counts, 2 of 10 lost, and the two responders below add up to the 8 received.
  r.loss = 20;
  r.best = 1.25;
  r.avg = 2.5;
  r.worst = 4.75;
  r.last = 3.125;
  r.jit = 0.875;
  r.hasR = true;
  r.name = "r3.example.net";
  r.responders = {{testsupport::ip("192.0.2.3"), "r3.example.net", 5, 1.25, 2, 4.75},
                  {testsupport::ip("192.0.2.4"), "", 3, 2, 3, 4}};
  rowData silent;
  silent.nr = 4;
  silent.addr = testsupport::addr("*");
  silent.sent = 10;
  silent.loss = 100;
  silent.asn = "NA";  // an AS "number" from an answer that holds none: written as none
  analysisResult a;
  a.targetSpec = "192.0.2.3";
  a.verdict = {verdictKind::healthy};
  // Has to be set before the next line, which copies r into the hops.
  r.asn = "64500";
  a.hops = {r, silent};
  const reportEnvelope envelope{"0b7e5a8c-1f2d-4e3a-9b6c-7d8e9f0a1b2c", "velqor-diag", "1.7.3", "PC \"7\""};
  // The rfind from position 0 below can match only at the very start of the document, so it works
  // as a "starts with" test.
  const std::string doc = runJson(a, wallTime{2026, 12, 15, 14, 3, 7, 0}, std::chrono::seconds(10), envelope);
  // The envelope first, then the run.
  EXPECT_EQ(doc.rfind("{\n  \"id\": \"0b7e5a8c-1f2d-4e3a-9b6c-7d8e9f0a1b2c\",\n  \"program\": \"velqor-diag\",\n"
                      "  \"version\": \"1.7.3\",\n  \"reporter\": \"PC \\\"7\\\"\",\n  \"target\": ",
                      0),
            0u)
      << doc;
  // The closing "}," and, for the next hop, the bare "}" also check that the separator stands
  // between hops and not after the last.
  EXPECT_NE(doc.find("\n    {\"hop\": 3, \"address\": \"192.0.2.3\", \"name\": \"r3.example.net\", "
                     "\"owner\": \"Owner \\\"3\\\"\", \"asn\": \"64500\", \"sent\": 10, "
                     "\"received\": 8, \"loss\": 20.0, \"best\": 1.250, \"average\": 2.500, \"worst\": 4.750, "
                     "\"last\": 3.125, \"jitter\": 0.875, \"responders\": [{\"address\": \"192.0.2.3\", \"name\": "
                     "\"r3.example.net\", \"received\": 5, \"best\": 1.250, \"average\": 2.000, \"worst\": 4.750}, "
                     "{\"address\": \"192.0.2.4\", \"name\": null, \"received\": 3, \"best\": 2.000, \"average\": 3.000, "
                     "\"worst\": 4.000}]},\n"),
            std::string::npos)
      << doc;
  // Without an answer the times are null rather than 0, which would read as a measured value. The
  // empty owner stays an empty string.
  EXPECT_NE(doc.find("\n    {\"hop\": 4, \"address\": null, \"name\": null, \"owner\": \"\", \"asn\": null, \"sent\": 10, "
                     "\"received\": 0, \"loss\": 100.0, \"best\": null, \"average\": null, \"worst\": null, "
                     "\"last\": null, \"jitter\": null, \"responders\": []}\n"),
            std::string::npos)
      << doc;
}

TEST(RunJson, TheProbedAddressAndItsFamily) {
  struct {
    std::string address, want;
  } cases[] = {
      {"192.0.2.10", "  \"address\": \"192.0.2.10\",\n  \"family\": \"IPv4\",\n"},
      {"2001:db8:2::10", "  \"address\": \"2001:db8:2::10\",\n  \"family\": \"IPv6\",\n"},
      // A mapped literal is probed as the IPv4 address it holds.
      {"::ffff:192.0.2.10", "  \"address\": \"192.0.2.10\",\n  \"family\": \"IPv4\",\n"},
      {"", "  \"address\": null,\n  \"family\": \"IPv4\",\n"},
  };
  for (const auto& c : cases) {
    analysisResult a;
    a.targetSpec = "host";
    a.targetAddress = testsupport::addr(c.address);
    // Sorted as text, the addresses need not start with the probed one.
    a.targetIPs = {testsupport::ip("2001:db8:2::9")};
    // Gives the set a second address beside the unrelated IPv6 one, so address and family must
    // come from targetAddress. In the last case only the IPv6 entry is there, yet the family is
    // still IPv4.
    if (a.targetAddress) a.targetIPs.insert(*a.targetAddress);
    a.shortQuotes = 3;
    const std::string doc = runJson(a, wallTime{2026, 12, 15, 14, 3, 7, 0}, std::chrono::seconds(1), {});
    EXPECT_NE(doc.find("  \"reached\": false,\n" + c.want + "  \"shortQuotes\": 3,\n"), std::string::npos) << doc;
  }
}

// Loss counts from the hop after which no answering hop is clean again. In clean, lossy, clean,
// lossy, lossy the loss at hop 2 is cancelled by hop 3, so the onset is 4 and the last clean hop
// 3. Silent hops neither start nor end it.
TEST(RunJson, WhereTheLossBeginsAsHopNumbers) {
  const reporttest::hopLine clean{"192.0.2.1", 100, 0, 5}, silent{"", 0, 100, 0}, lossy{"192.0.2.9", 80, 20, 9};
  struct {
    const char* name;
    std::vector<reporttest::hopLine> hops;
    std::string want;
  } cases[] = {
      {"no hops", {}, "null"},
      {"no hop answered", {silent, silent}, "null"},
      {"clean to the end", {clean, clean}, "null"},
      {"a rate limiter and a clean end", {clean, lossy, clean}, "null"},
      {"a rate limiter before the loss", {clean, lossy, clean, lossy, lossy},
       "{\"hop\": 4, \"cleanHop\": 3, \"lastHop\": 5}"},
      {"loss from the first hop", {lossy, silent, lossy}, "{\"hop\": 1, \"cleanHop\": null, \"lastHop\": 3}"},
      {"silent hops after the end", {clean, lossy, silent}, "{\"hop\": 2, \"cleanHop\": 1, \"lastHop\": 2}"},
  };
  for (const auto& c : cases) {
    analysisResult a;
    a.hops = reporttest::hopsOf(c.hops);
    const std::string doc = runJson(a, wallTime{2026, 12, 15, 14, 3, 7, 0}, std::chrono::seconds(1), {});
    EXPECT_NE(doc.find("},\n  \"lossOnset\": " + c.want + ",\n  \"quality\": "), std::string::npos) << c.name << "\n"
                                                                                                << doc;
  }
}

// In the 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant, whose top
// two bits are fixed at 10, which leaves 8, 9, a or b.
TEST(RunJson, ReportIdsAreRandomVersion4UUIDs) {
  const std::string a = newReportId(), b = newReportId();
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-') << id;
  }
}
