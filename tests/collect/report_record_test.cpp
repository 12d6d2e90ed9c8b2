#include "collect/report_record.h"

#include <gtest/gtest.h>

#include "collect/doc_fixtures.h"

using collecttest::bothDoc;
using collecttest::singleDoc;
using nlohmann::json;

TEST(ReportRecord, FilesTheOnsetWithItsNetworkAndLink) {
  json noAsn = singleDoc();
  noAsn["hops"][2]["asn"] = nullptr;
  json fromClient = singleDoc();
  fromClient["hops"][0]["received"] = 30;
  fromClient["hops"][0]["loss"] = 25.0;
  json publicClean = singleDoc();
  publicClean["hops"][0]["address"] = "100.64.7.1";
  struct {
    const char* name;
    json doc;
    std::string network, linkFrom, linkTo, cleanAddress, address;
    bool own;
    int64_t hop;
    double loss;
  } cases[] = {
      // Hop 2 is silent, so the link runs from the client's router at hop 1, a private address: the
      // customer's LAN, whichever address it has.
      {"an AS number names the network", singleDoc(), "AS64496", "LAN", "203.0.113.1", "192.168.1.1", "203.0.113.1",
       false, 3, 30},
      {"without one the owner label does", noAsn, "TRANSITCO-ISP Example Access ISP (AS64496)", "LAN", "203.0.113.1",
       "192.168.1.1", "203.0.113.1", false, 3, 30},
      {"a shared address before it names the link", publicClean, "AS64496", "100.64.7.1", "203.0.113.1", "100.64.7.1",
       "203.0.113.1", false, 3, 30},
      // The run keeps its hop's address; the place has no link.
      {"loss from the customer's own router is inside the customer's own network", fromClient, "Client side", "", "",
       "", "192.168.1.1", true, 1, 25},
  };
  for (const auto& c : cases) {
    const std::string body = c.doc.dump();
    const readResult r = readReport(body);
    ASSERT_TRUE(r.doc) << c.name << ": " << r.error;
    const reportRecord rec = recordOf(*r.doc, body);
    EXPECT_EQ(rec.body, body) << c.name;
    ASSERT_EQ(rec.runs.size(), 1u) << c.name;
    const runRecord& run = rec.runs[0];
    EXPECT_EQ(run.state, runState::lossy) << c.name;
    ASSERT_TRUE(run.onset) << c.name;
    EXPECT_EQ(run.onset->network, c.network) << c.name;
    EXPECT_EQ(run.onset->linkFrom, c.linkFrom) << c.name;
    EXPECT_EQ(run.onset->cleanAddress, c.cleanAddress) << c.name;
    EXPECT_EQ(run.onset->address, c.address) << c.name;
    EXPECT_EQ(run.onset->linkTo, c.linkTo) << c.name;
    EXPECT_EQ(run.onset->own, c.own) << c.name;
    EXPECT_EQ(run.onset->hop, c.hop) << c.name;
    EXPECT_DOUBLE_EQ(run.onset->loss, c.loss) << c.name;
  }
}

TEST(ReportRecord, ARunOfBothFamiliesGivesARunEach) {
  const std::string body = bothDoc(true, true).dump();
  const reportRecord rec = recordOf(*readReport(body).doc, body);
  ASSERT_EQ(rec.runs.size(), 2u);
  EXPECT_EQ(rec.runs[0].family, "IPv4");
  EXPECT_EQ(rec.runs[1].family, "IPv6");
  EXPECT_EQ(rec.runs[1].onset->address, "2001:db8:1::1");
  EXPECT_EQ(rec.runs[1].onset->cleanAddress, "fd00::1");
  EXPECT_EQ(rec.runs[1].onset->linkFrom, "LAN");
  EXPECT_EQ(rec.runs[1].started, 1797336187);
}
