/*
 * Follows a report from document to the record that is filed: readReport parses the text, and
 * recordOf derives for each run its state and, if it is lossy, where the loss begins. Some
 * documents come from the fixtures, others are written by runJson and bothJson from a run that
 * analyze has judged, so writer, reader and record are tested as one chain. An onset is named
 * twice over, by plain addresses and by a network and link that may be a label. An onset stated in
 * the document takes precedence over one worked out from the hops.
 */
#include "collect/report_record.h"

#include <gtest/gtest.h>

#include "collect/doc_fixtures.h"
#include "report/analysis.h"
#include "report/run_json.h"
#include "support/test_support.h"

using collecttest::bothDoc;
using collecttest::singleDoc;
using nlohmann::json;

namespace {

// The strings must not be null: analysed looks at the first character of asn to decide whether the
// hop gets an owner label.
struct pathHop {
  const char* ip;  // empty: no address
  int recv;        // of 100
  const char* asn = "";
};

// A finished run to 198.51.100.80, analysed as the programs do.
analysisResult analysed(const std::vector<pathHop>& path) {
  analysisResult a;
  a.targetSpec = "files.example.net";
  a.targetAddress = testsupport::ip("198.51.100.80");
  a.targetIPs = {*a.targetAddress};
  for (const auto& h : path) {
    rowData r;
    r.nr = static_cast<int64_t>(a.hops.size()) + 1;
    r.addr = testsupport::addr(h.ip);
    r.asn = h.asn;
    r.owner = h.asn[0] ? std::string("AS") + h.asn : "";
    r.sent = 100;
    r.recv = h.recv;
    // With 100 probes sent, the replies missing are the loss in percent: 74 received is 26 %.
    r.loss = 100 - h.recv;
    r.hasR = h.recv > 0;
    r.avg = r.best = r.worst = r.last = 10;
    // Set before analyze runs, and only by a hop that both has the target's address and answered.
    // A path of silent hops stays unreached.
    if (r.addr == a.targetAddress && r.recv > 0) a.reached = true;
    a.hops.push_back(r);
  }
  // An empty address book: no network is known as one's own, so the verdict rests on the hops
  // alone.
  addressBook book;
  analyze(a, book);
  return a;
}

// The same instant as in the fixtures, 1797336187 in Unix seconds, written as local time at +120
// minutes.
const wallTime kStart{2026, 12, 15, 14, 3, 7, 120};
// The third group of the id starts with 4, as a version 4 UUID must; readReport refuses an id with
// another version there.
const reportEnvelope kEnvelope{"5f0c6a2e-7d1b-4c4a-9e8f-0a1b2c3d4e5f", "velqor-diag", "1.7.3", "desk-17"};

}  // namespace

TEST(ReportRecord, FilesTheOnsetWithItsNetworkAndLink) {
  json noAsn = singleDoc();
  noAsn["hops"][2]["asn"] = nullptr;
  json fromClient = singleDoc();
  // received and loss are separate fields of the document, so both are changed to agree: 30 of 40
  // replies is a loss of 25 %.
  fromClient["hops"][0]["received"] = 30;
  fromClient["hops"][0]["loss"] = 25.0;
  json publicClean = singleDoc();
  publicClean["hops"][0]["address"] = "100.64.7.1";
  // The ISP's core on private addresses, behind its first public hop.
  auto ispCore = [](int coreReceived, int pastCoreReceived, const char* edgeOwner, const char* edgeAsn) {
    json d = singleDoc();
    // The edge at hop 2 is always clean, so the two counts decide the onset: 30 and 30 put it at
    // hop 3, the core itself, 40 and 30 at hop 4 behind it.
    d["hops"] = {collecttest::hopJson(1, "192.168.1.1", "Client side", nullptr, 40, 0.5),
                 collecttest::hopJson(2, "203.0.113.1", edgeOwner, edgeAsn, 40, 8),
                 collecttest::hopJson(3, "10.20.0.1", "EXAMPLE-ISP (AS64496) (internal)", nullptr, coreReceived, 9),
                 collecttest::hopJson(4, "198.18.0.1", "EXAMPLE-ISP (AS64496)", "64496", pastCoreReceived, 10)};
    return d;
  };
  const char* isp = "EXAMPLE-ISP (AS64496)";
  struct {
    const char* name;
    json doc;
    // linkFrom and cleanAddress describe the same hop, as do linkTo and address. They differ where
    // a private address at the client becomes "LAN", and where the loss is the customer's own and
    // the link ends stay empty.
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
      // A private hop behind the first public one is the network around it, as its owner label says.
      {"loss from the ISP's private core is the ISP's", ispCore(30, 30, isp, "64496"), "AS64496", "203.0.113.1",
       "10.20.0.1", "203.0.113.1", "10.20.0.1", false, 3, 25},
      {"a clean private core hop is a link end, not the LAN", ispCore(40, 30, isp, "64496"), "AS64496", "10.20.0.1",
       "198.18.0.1", "10.20.0.1", "198.18.0.1", false, 4, 25},
      {"a core whose network has no name yet keeps its own label", ispCore(30, 30, "…", nullptr),
       "EXAMPLE-ISP (AS64496) (internal)", "203.0.113.1", "10.20.0.1", "203.0.113.1", "10.20.0.1", false, 3, 25},
  };
  for (const auto& c : cases) {
    const std::string body = c.doc.dump();
    const readResult r = readReport(body);
    ASSERT_TRUE(r.doc) << c.name << ": " << r.error;
    const reportRecord rec = recordOf(*r.doc, body);
    // The body is kept byte for byte as it came in, not written anew from the parsed document.
    EXPECT_EQ(rec.body, body) << c.name;
    ASSERT_EQ(rec.runs.size(), 1u) << c.name;
    const runRecord& run = rec.runs[0];
    EXPECT_EQ(run.state, runState::lossy) << c.name;
    // The lines below dereference onset, so the test has to end here if there is none.
    ASSERT_TRUE(run.onset) << c.name;
    // The core at hop 3 has no AS number, and AS64496 is taken from the public hop in front of it.
    // In the last case that hop has no number either, and the core's own label is filed, although
    // hop 4 does carry 64496.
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
  // fd00::1 is a unique local address, so the link starts at "LAN" just as it does behind a
  // private IPv4 router.
  EXPECT_EQ(rec.runs[1].onset->cleanAddress, "fd00::1");
  EXPECT_EQ(rec.runs[1].onset->linkFrom, "LAN");
  EXPECT_EQ(rec.runs[1].started, 1797336187);
}

// In the first case hop 3 loses 26 % but hop 4 answers all probes, so the onset is hop 5 and the
// last clean address is hop 4's, 203.0.113.29. Loss from hop 1 on has no clean hop before it,
// hence the empty address.
TEST(ReportRecord, FilesEachRunWhereTheProgramDecidedItsLossBegins) {
  struct {
    const char* name;
    analysisResult run;
    runState state;
    int64_t hop;
    std::string cleanAddress;
  } cases[] = {
      {"a rate-limiting router before the loss",
       analysed({{"192.168.1.1", 100},
                 {"203.0.113.1", 100, "64496"},
                 {"203.0.113.14", 74, "64496"},
                 {"203.0.113.29", 100, "64496"},
                 {"203.0.113.41", 97, "64496"},
                 {"198.51.100.80", 97, "65540"}}),
       runState::lossy, 5, "203.0.113.29"},
      {"loss from the first hop", analysed({{"192.168.1.1", 88}, {"", 0}, {"198.51.100.80", 88, "65540"}}),
       runState::lossy, 1, ""},
      {"a rate limiter and a clean end",
       analysed({{"192.168.1.1", 100}, {"203.0.113.14", 70, "64496"}, {"198.51.100.80", 100, "65540"}}),
       runState::clean, 0, ""},
      {"no hop answered", analysed({{"", 0}, {"", 0}}), runState::silent, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string single = runJson(c.run, kStart, std::chrono::seconds(61), kEnvelope);
    // Both families are given the same run, so one set of expected values holds for the single
    // document and for each run of the double one.
    const std::string both = bothJson("files.example.net", {&c.run, kStart, std::chrono::seconds(61)},
                                      {&c.run, kStart, std::chrono::seconds(61)}, {}, kStart,
                                      std::chrono::seconds(61), kEnvelope);
    for (const std::string& body : {single, both}) {
      const readResult r = readReport(body);
      ASSERT_TRUE(r.doc) << c.name << ": " << r.error;
      // The field is present for clean and silent runs too, where it says that there is no onset.
      // A document without the field is a different case, tested below.
      for (const reportRun& run : r.doc->runs) EXPECT_TRUE(run.lossOnset.has_value()) << c.name;
      const reportRecord rec = recordOf(*r.doc, body);
      // Without this an empty list would pass, as the loop below would check nothing.
      ASSERT_FALSE(rec.runs.empty()) << c.name;
      for (const runRecord& run : rec.runs) {
        EXPECT_EQ(run.state, c.state) << c.name;
        ASSERT_EQ(run.onset.has_value(), c.state == runState::lossy) << c.name;
        if (!run.onset) continue;
        EXPECT_EQ(run.onset->hop, c.hop) << c.name;
        EXPECT_EQ(run.onset->hop, c.run.onsetTTL) << c.name << ": the verdict's hop";
        EXPECT_EQ(run.onset->cleanAddress, c.cleanAddress) << c.name;
      }
    }
  }
}

// A missing lossOnset, a null one and one with hops are three different statements. Missing, the
// onset is worked out from the hops and is 3; given as hop 4, it is 4, although hop 3 is lossy
// too; null means that no loss reaches the end.
TEST(ReportRecord, TakesTheDocumentsOnsetOverItsOwnReading) {
  // The fixture's hops: hop 1 clean, hop 2 silent, hops 3 and 4 lossy.
  auto with = [](json onset) {
    json d = singleDoc();
    d["lossOnset"] = std::move(onset);
    return d;
  };
  json silent = with(nullptr);
  // Null alone does not tell a clean run from a silent one. With no hop having received anything,
  // the same null must be filed as silent.
  for (auto& h : silent["hops"]) h["received"] = 0;
  struct {
    const char* name;
    json doc;
    runState state;
    int64_t hop;
    std::string cleanAddress;
  } cases[] = {
      {"an older program's document: decided as the programs do", singleDoc(), runState::lossy, 3, "192.168.1.1"},
      {"the program's hop", with({{"hop", 4}, {"cleanHop", 3}, {"lastHop", 4}}), runState::lossy, 4, "203.0.113.1"},
      {"the program found no loss reaching the end", with(nullptr), runState::clean, 0, ""},
      {"nor any hop that answered", silent, runState::silent, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string body = c.doc.dump();
    const readResult r = readReport(body);
    ASSERT_TRUE(r.doc) << c.name << ": " << r.error;
    // at(0) throws on an empty list, which fails the test where an index would read past the end.
    const runRecord run = recordOf(*r.doc, body).runs.at(0);
    EXPECT_EQ(run.state, c.state) << c.name;
    ASSERT_EQ(run.onset.has_value(), c.state == runState::lossy) << c.name;
    if (!run.onset) continue;
    EXPECT_EQ(run.onset->hop, c.hop) << c.name;
    EXPECT_EQ(run.onset->cleanAddress, c.cleanAddress) << c.name;
  }
}
