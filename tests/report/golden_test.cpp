// A realistic finished run, from hop statistics to the texts, compared byte for byte with the files
// under data/report. Set ZELK_UPDATE_GOLDEN=1 to rewrite them after a deliberate change, then read them.
#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/files.h"
#include "base/text.h"
#include "report/analysis.h"
#include "report/texts.h"
#include "report_fixtures.h"

using namespace std::chrono_literals;

namespace {

struct goldenHop {
  const char* ip;  // empty: the hop never replied
  const char* owner;
  int64_t recv;  // of 300 probes
  double best, avg, worst, last, jit;
  const char* asn;
  const char* asName;
};

// LAN router, CGNAT, the ISP (with one router that rate-limits its ICMP replies), real loss from
// hop 6 on, the operator's prefix and AS, a transit network that adds latency, a silent hop, the server.
const goldenHop kPath[] = {
    {"192.168.1.1", "Client side", 300, 0.6, 1.9, 14.2, 1.1, 0.8, "", ""},
    {"100.64.12.1", "Client side", 300, 6.1, 8.7, 22.4, 7.9, 1.7, "", ""},
    {"203.0.113.1", "EXAMPLE-ISP Example Access (AS64496)", 300, 7.8, 10.4, 31.0, 9.6, 2.1, "64496",
     "EXAMPLE-ISP Example Access"},
    {"203.0.113.14", "EXAMPLE-ISP Example Access (AS64496)", 221, 8.2, 11.8, 48.5, 10.2, 3.9, "64496",
     "EXAMPLE-ISP Example Access"},
    {"203.0.113.29", "EXAMPLE-ISP Example Access (AS64496)", 300, 9.0, 12.5, 27.3, 11.7, 1.8, "64496",
     "EXAMPLE-ISP Example Access"},
    {"203.0.113.41", "EXAMPLE-ISP Example Access (AS64496)", 290, 9.9, 13.9, 35.6, 12.4, 2.5, "64496",
     "EXAMPLE-ISP Example Access"},
    {"198.18.4.1", "Velqor", 289, 11.0, 15.2, 39.8, 14.5, 2.6, "64500", "VELQOR-AS Velqor Networks"},
    {"198.18.9.5", "Velqor", 290, 11.6, 16.0, 41.2, 15.5, 2.9, "64500", "VELQOR-AS Velqor Networks"},
    {"192.0.2.17", "TRANSIT-EX Example Transit (AS64510)", 291, 82.7, 88.4, 133.5, 86.1, 5.8, "64510",
     "TRANSIT-EX Example Transit"},
    {"", "", 0, 0, 0, 0, 0, 0, "", ""},
    {"192.0.2.130", "TRANSIT-EX Example Transit (AS64510)", 290, 84.0, 90.2, 138.9, 89.5, 6.1, "64510",
     "TRANSIT-EX Example Transit"},
    {"198.51.100.80", "DEST-EXAMPLE Example Hosting (AS65540)", 291, 86.9, 91.7, 141.3, 90.5, 6.4, "65540",
     "DEST-EXAMPLE Example Hosting"},
};

}  // namespace

TEST(Golden, TwelveHopRun) {
  addressBook book = reporttest::velqorBook();
  auto dataDir = platform::getEnv("ZELK_TEST_DATA");
  ASSERT_TRUE(dataDir.has_value()) << "ZELK_TEST_DATA is not set";
  const std::string dir = *dataDir + "/report/";

  analysisResult result;
  result.targetSpec = "files.example.net";
  result.targetIPs = {testsupport::ip("198.51.100.80")};
  result.reached = true;
  for (const auto& h : kPath) {
    const int64_t sent = 300;
    const double loss = static_cast<double>(sent - h.recv) / static_cast<double>(sent) * 100;
    rowData r;
    r.nr = static_cast<int64_t>(result.hops.size()) + 1;
    r.addr = testsupport::addr(h.ip);
    r.asn = h.asn;
    r.asName = h.asName;
    r.owner = h.owner;
    r.loss = loss;
    r.sent = sent;
    r.recv = h.recv;
    r.hasR = h.recv > 0;
    r.best = h.best;
    r.avg = h.avg;
    r.worst = h.worst;
    r.last = h.last;
    r.jit = h.jit;
    result.hops.push_back(r);
  }

  analyze(result, book);
  EXPECT_EQ(verdictText(result.verdict), "ISP");

  const wallTime start{2026, 12, 15, 14, 3, 7, 120};
  std::vector<std::pair<std::string, std::string>> outputs = {
      {"assessment.txt", text::crlf(buildAssessText(result, start, 301400ms))}};  // as the window keeps it
  auto msgs = buildMessages(result, "SUPPORT-PC07", start, 303600ms, "Riga NOC");
  ASSERT_EQ(msgs.size(), 4u);
  for (size_t i = 0; i < msgs.size(); i++) outputs.push_back({"message" + std::to_string(i + 1) + ".txt", msgs[i]});

  const bool update = platform::getEnv("ZELK_UPDATE_GOLDEN").value_or("") == "1";
  for (const auto& [name, got] : outputs) {
    if (update) {
      EXPECT_EQ(platform::writeFile(dir + name, got), "") << name;
      continue;
    }
    EXPECT_EQ(got, platform::readFile(dir + name).value_or("")) << name;
  }
}
