#include "report/analysis.h"

#include <gtest/gtest.h>

#include "config/identity.h"
#include "report_fixtures.h"

using reporttest::hopLine;
using reporttest::hopsOf;

namespace {

const std::string kNote = "  NOTE: this connection does NOT go through Velqor — the customer is using another ISP.";
const std::string kConfirmed = "  CONFIRMED: this connection passes through Velqor.";
const std::string kDeprio3 =
    " The higher percentages on the middle hops are mostly ICMP de-prioritization — the real degradation is the "
    "3.0% that reaches the destination.";
const std::string kWifi =
    " Loss starting at hop 1 (the client's own router) is most often a weak WiFi link on the test device — re-test "
    "on a WIRED (LAN cable) connection before blaming the line.";
const std::string kTransit = "TRANSIT side (upstream between your ISP and the destination)";
const std::string kClient = "CLIENT side (the customer's local / access network)";

}  // namespace

TEST(Analyze, VerdictAndDetail) {
  struct {
    const char* name;
    std::vector<hopLine> hops;
    bool reached;
    const char* target;
    std::string verdict;
    std::string detail;
  } cases[] = {
      // Nothing to analyse: fixed texts, no home note.
      {"empty list", {}, false, "198.51.100.7", "UNKNOWN", "No hop data collected."},
      {"no replies",
       {{"", 0, 100, 0}, {"", 0, 100, 0}, {"", 0, 100, 0}},
       false,
       "198.51.100.7",
       "UNKNOWN",
       "No hop replied to probes — cannot localize."},
      // Loss only at the destination, clean before it.
      {"destination only",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 10}, {"198.51.100.7", 95, 5.0, 20}},
       true,
       "198.51.100.7",
       "DESTINATION",
       "Packet loss appears only at the destination (5.0%) with a clean path before it. Often the server "
       "de-prioritizing ICMP — confirm with a TCP/app test." +
           kNote},
      // Loss only at the last responding hop of a silent destination is no finding.
      {"silent destination, last hop lossy",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 10}, {"192.0.2.9", 80, 20, 12}},
       false,
       "198.51.100.7",
       "HEALTHY",
       "Path clean up to the last responding hop. Destination filters ICMP, so its own health was not measured; "
       "the path looks fine." +
           kNote},
      // reached alone does not make a destination: its address must be among the hops.
      {"reached but target not among hops",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.9", 80, 20, 12}},
       true,
       "198.51.100.7",
       "HEALTHY",
       "Path clean up to the last responding hop. Destination filters ICMP, so its own health was not measured; "
       "the path looks fine." +
           kNote},
      // Loss from the customer's router onwards: CLIENT with the WiFi advice.
      {"client loss from hop 1",
       {{"192.168.1.1", 88, 12, 1}, {"192.0.2.1", 88, 12, 10}, {"198.51.100.7", 88, 12, 20}},
       true,
       "198.51.100.7",
       "CLIENT",
       "Packet loss on the " + kClient + ", beginning at hop 1. End-to-end loss: 12.0%." + kWifi + kNote},
      // 40 vs 3: more than 5 above and more than twice the end-to-end loss.
      {"de-prioritization 40/3",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 60, 40, 10}, {"192.0.2.5", 97, 3, 11}, {"198.51.100.7", 97, 3, 12}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit + ", beginning at hop 2. End-to-end loss: 3.0%." + kDeprio3 + kNote},
      // 8 vs 3: the difference is exactly 5, not more.
      {"no de-prioritization 8/3",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 92, 8, 10}, {"192.0.2.5", 97, 3, 11}, {"198.51.100.7", 97, 3, 12}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit + ", beginning at hop 2. End-to-end loss: 3.0%." + kNote},
      // 7 vs 1.5: 5.5 above and more than twice.
      {"de-prioritization 7/1.5",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 93, 7, 10}, {"198.51.100.7", 98, 1.5, 12}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit +
           ", beginning at hop 2. End-to-end loss: 1.5%. The higher percentages on the middle hops are mostly ICMP "
           "de-prioritization — the real degradation is the 1.5% that reaches the destination." +
           kNote},
      // An ISP router that rate-limits its replies (a clean hop behind it) is not where the loss begins.
      {"rate-limiting ISP hop before transit loss",
       {{"192.168.1.1", 100, 0, 1},
        {"192.0.2.1", 100, 0, 5, "64496", "EXAMPLE-ISP"},
        {"192.0.2.2", 70, 30, 6, "64496", "EXAMPLE-ISP"},
        {"192.0.2.3", 100, 0, 7, "64496", "EXAMPLE-ISP"},
        {"192.0.2.65", 96, 4, 9, "64510", "TRANSIT-EX"},
        {"198.51.100.7", 96, 4, 12, "65540", "EXAMPLE-DEST"}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit + " — TRANSIT-EX (AS64510), beginning at hop 5. End-to-end loss: 4.0%." +
           kNote},
      // Behind a rate limiter and a clean hop, loss that begins at the destination is the destination's ...
      {"rate limiter, then loss only at the destination",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 70, 30, 10}, {"192.0.2.5", 100, 0, 11}, {"198.51.100.7", 95, 5.0, 12}},
       true,
       "198.51.100.7",
       "DESTINATION",
       "Packet loss appears only at the destination (5.0%) with a clean path before it. Often the server "
       "de-prioritizing ICMP — confirm with a TCP/app test." +
           kNote},
      // ... and at the last responding hop of a silent destination it is no finding.
      {"rate limiter, then loss only at the last responding hop",
       {{"192.168.1.1", 70, 30, 1}, {"192.0.2.1", 100, 0, 10}, {"192.0.2.9", 80, 20, 12}},
       false,
       "198.51.100.7",
       "HEALTHY",
       "Path clean up to the last responding hop. Destination filters ICMP, so its own health was not measured; "
       "the path looks fine." +
           kNote},
      // End-to-end loss under 1.1 ignores lossy middle hops.
      {"end-to-end loss below threshold",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 70, 30, 10}, {"198.51.100.7", 99, 1.0, 24.6}},
       true,
       "198.51.100.7",
       "HEALTHY",
       "No significant problem end-to-end. Loss 1.0%, latency ~25 ms. Client and ISP paths look clean." + kNote},
      // 75 - 9 >= 60 and 80 >= 45.
      {"latency 1,9,75,80",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 9}, {"192.0.2.5", 100, 0, 75}, {"198.51.100.7", 100, 0, 80}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "High latency introduced on the " + kTransit + " at hop 3 (~75 ms, stays elevated)." + kNote},
      // The step does not survive to the end (40 < 45).
      {"latency 1,9,75,40",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 9}, {"192.0.2.5", 100, 0, 75}, {"198.51.100.7", 100, 0, 40}},
       true,
       "198.51.100.7",
       "HEALTHY",
       "No significant problem end-to-end. Loss 0.0%, latency ~40 ms. Client and ISP paths look clean." + kNote},
      // A step of exactly 60 ms whose end is exactly 30 ms lower still counts.
      {"latency step of exactly 60",
       {{"192.168.1.1", 100, 0, 10}, {"192.0.2.1", 100, 0, 70}, {"198.51.100.7", 100, 0, 40}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "High latency introduced on the " + kTransit + " at hop 2 (~70 ms, stays elevated)." + kNote},
      // Loss and latency together: the loss side keeps the verdict, latency follows with "Also".
      {"loss and latency",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 96, 4, 9}, {"192.0.2.5", 96, 4, 75}, {"198.51.100.7", 96, 4, 80}},
       true,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit + ", beginning at hop 2. End-to-end loss: 4.0%. Also latency steps up on the " +
           kTransit + " at hop 3 (~75 ms)." + kNote},
      // A finding on a path whose destination never answered.
      {"finding without destination",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 95, 5, 9}, {"192.0.2.5", 95, 5, 10}},
       false,
       "198.51.100.7",
       "TRANSIT",
       "Packet loss on the " + kTransit +
           ", beginning at hop 2. End-to-end loss: 5.0%. (Destination did not reply; analysis covers up to the last "
           "responding hop.)" +
           kNote},
      // A special address (inside the home prefix, yet never home) names the partner.
      {"special address at onset",
       {{"192.168.1.1", 100, 0, 1}, {"198.18.4.77", 90, 10, 5}, {"198.51.100.7", 90, 10, 12}},
       true,
       "198.51.100.7",
       "PARTNER",
       "Packet loss on the Partner side (Partner's equipment, not Velqor), beginning at hop 2. End-to-end loss: "
       "10.0%." +
           kNote},
      // A private hop behind the edge and in front of the home hop belongs to the upstream.
      {"private hop before home",
       {{"192.168.1.1", 100, 0, 1},
        {"192.0.2.1", 100, 0, 5},
        {"10.20.0.1", 94, 6, 6},
        {"198.18.4.1", 94, 6, 7},
        {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "ISP",
       "Packet loss on the ISP side (internal hop inside the upstream's network), beginning at hop 3. End-to-end "
       "loss: 6.0%." +
           kConfirmed},
      // The same for a CGNAT hop on a path without any home hop.
      {"CGNAT hop behind the edge, no home",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 5}, {"100.64.3.1", 94, 6, 6}, {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "ISP",
       "Packet loss on the ISP side (internal hop inside the upstream's network), beginning at hop 3. End-to-end "
       "loss: 6.0%." +
           kNote},
      // Behind the home position such a hop is the operator's.
      {"CGNAT hop behind home",
       {{"192.168.1.1", 100, 0, 1}, {"198.18.4.1", 100, 0, 5}, {"100.64.9.1", 94, 6, 6}, {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "VELQOR",
       "Packet loss on the Velqor side (your own network), beginning at hop 3. End-to-end loss: 6.0%." + kConfirmed},
      // A CGNAT hop in front of the first public hop is on the customer's side.
      {"CGNAT hop before the edge",
       {{"192.168.1.1", 100, 0, 1}, {"100.64.0.1", 93, 7, 3}, {"192.0.2.1", 93, 7, 8}, {"198.51.100.7", 93, 7, 12}},
       true,
       "198.51.100.7",
       "CLIENT",
       "Packet loss on the " + kClient + ", beginning at hop 2. End-to-end loss: 7.0%." + kNote},
      // No public hop at all: a private onset is the premises.
      {"private path without edge",
       {{"192.168.1.1", 90, 10, 1}, {"10.0.0.9", 90, 10, 3}},
       true,
       "10.0.0.9",
       "CLIENT",
       "Packet loss on the CLIENT side (LAN / access at the premises), beginning at hop 1. End-to-end loss: 10.0%." +
           kWifi + kNote},
      // The destination's AS number wins over the ISP's when both match.
      {"onset in the destination's AS",
       {{"192.168.1.1", 100, 0, 1},
        {"192.0.2.1", 100, 0, 5, "64510", "EXAMPLE-NET"},
        {"192.0.2.9", 94, 6, 8, "64510", "EXAMPLE-NET"},
        {"198.51.100.7", 94, 6, 12, "64510", "EXAMPLE-NET"}},
       true,
       "198.51.100.7",
       "DESTINATION",
       "Packet loss on the DESTINATION side (the server's own network) — EXAMPLE-NET (AS64510), beginning at hop 3. "
       "End-to-end loss: 6.0%." +
           kNote},
      // A CGNAT hop without an AS number does not hide the ISP's number behind it.
      {"ISP behind CGNAT",
       {{"192.168.1.1", 100, 0, 1},
        {"100.64.0.1", 100, 0, 3},
        {"192.0.2.1", 100, 0, 5, "64496", "EXAMPLE-ISP"},
        {"192.0.2.9", 94, 6, 8, "64496", "EXAMPLE-ISP"},
        {"198.51.100.7", 94, 6, 12, "64511", "EXAMPLE-DEST"}},
       true,
       "198.51.100.7",
       "ISP",
       "Packet loss on the ISP side — EXAMPLE-ISP (AS64496), beginning at hop 4. End-to-end loss: 6.0%." + kNote},
      // A hop learned as home through its AS number counts in the same call.
      {"home learned through AS number",
       {{"192.168.1.1", 100, 0, 1},
        {"192.0.2.1", 100, 0, 5},
        {"198.18.200.1", 94, 6, 8, "64500", "VELQOR-NET"},
        {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "VELQOR",
       "Packet loss on the Velqor side (your own network), beginning at hop 3. End-to-end loss: 6.0%." + kConfirmed},
      // A hop with replies but no address behind the edge cannot be placed.
      {"addressless onset behind the edge",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 5}, {"", 94, 6, 8}, {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "UNKNOWN",
       "Packet loss on the unknown segment, beginning at hop 3. End-to-end loss: 6.0%." + kNote},
      // ... and in front of it is the customer's.
      {"addressless onset before the edge",
       {{"", 94, 6, 1}, {"192.0.2.1", 94, 6, 5}, {"198.51.100.7", 94, 6, 12}},
       true,
       "198.51.100.7",
       "CLIENT",
       "Packet loss on the " + kClient + ", beginning at hop 1. End-to-end loss: 6.0%." + kWifi + kNote},
  };
  for (const auto& c : cases) {
    analysisResult r;
    r.targetSpec = "example";
    r.targetIPs = {testsupport::ip(c.target)};
    r.reached = c.reached;
    r.hops = hopsOf(c.hops);
    const auto hopsBefore = r.hops.size();
    addressBook book = reporttest::velqorBook();
    analyze(r, book);
    EXPECT_EQ(verdictText(r.verdict), c.verdict) << c.name;
    EXPECT_EQ(r.detail, c.detail) << c.name;
    EXPECT_EQ(r.targetSpec, "example") << c.name;
    EXPECT_EQ(r.hops.size(), hopsBefore) << c.name;
  }
}

TEST(Analyze, LearnsHomeAddressesEvenWhenNothingReplied) {
  addressBook book = reporttest::velqorBook();
  analysisResult r;
  r.hops = hopsOf({{"198.18.201.1", 0, 100, 0, "64500"}, {"192.0.2.50", 0, 100, 0, "64511"}});
  EXPECT_FALSE(book.ipInHome(testsupport::ip("198.18.201.1")));
  analyze(r, book);
  EXPECT_EQ(r.verdict, verdictKey{verdictKind::unknown});
  EXPECT_EQ(r.detail, "No hop replied to probes — cannot localize.");
  EXPECT_TRUE(book.ipInHome(testsupport::ip("198.18.201.1")));
  EXPECT_FALSE(book.ipInHome(testsupport::ip("192.0.2.50")));
}

TEST(Analyze, HomeNameIsUpperCasedForTheKey) {
  auto id = reporttest::velqorIdentity();
  id.homeName = "Velqor Ağ Štít";
  addressBook book(id);
  analysisResult r;
  r.targetIPs = {testsupport::ip("198.51.100.7")};
  r.reached = true;
  r.hops = hopsOf({{"192.168.1.1", 100, 0, 1}, {"198.18.4.1", 94, 6, 5}, {"198.51.100.7", 94, 6, 9}});
  analyze(r, book);
  EXPECT_EQ(r.verdict, (verdictKey{verdictKind::home, "Velqor Ağ Štít"}));
  EXPECT_EQ(verdictText(r.verdict), "VELQOR AĞ ŠTÍT");
  EXPECT_EQ(r.detail,
            "Packet loss on the Velqor Ağ Štít side (your own network), beginning at hop 2. End-to-end loss: 6.0%.  "
            "CONFIRMED: this connection passes through Velqor Ağ Štít.");
}

TEST(Analyze, LossOnset) {
  const hopLine clean{"a", 100, 0, 1}, silent{"", 0, 100, 0}, lossy{"c", 70, 30, 1};
  struct {
    const char* name;
    std::vector<hopLine> hops;
    int last;
    int at, cleanBefore;
  } cases[] = {
      {"1.09 is clean, 1.1 is lossy", {clean, {"b", 100, 1.09, 1}, {"c", 99, 1.1, 1}}, 2, 2, 1},
      {"a silent hop (100 % loss, no replies) is not lossy", {clean, silent, {"c", 98, 2, 1}}, 2, 2, 0},
      {"loss beyond the last position is not seen", {clean, clean, {"c", 90, 10, 1}}, 1, -1, -1},
      {"loss from the first hop: no clean hop before it", {{"a", 95, 5, 1}, {"b", 80, 20, 1}}, 1, 0, -1},
      {"a rate limiter before the loss is not where it begins", {clean, lossy, clean, lossy, lossy}, 4, 3, 2},
      {"a rate limiter and a clean end: no onset", {clean, lossy, clean}, 2, -1, -1},
      {"silent hops neither begin nor end it", {clean, silent, lossy, silent, lossy}, 4, 2, 0},
      {"measured to a clean hop, later loss is not seen", {clean, lossy, clean, lossy}, 2, -1, -1},
      {"only the last hop loses", {clean, clean, lossy}, 2, 2, 1},
      {"an end without replies has no onset", {clean, lossy, silent}, 2, -1, -1},
  };
  for (const auto& c : cases) {
    const lossOnsetHops got = lossOnset(hopsOf(c.hops), c.last);
    EXPECT_EQ(got.at, c.at) << c.name;
    EXPECT_EQ(got.cleanBefore, c.cleanBefore) << c.name;
  }
}

TEST(Analyze, LatencyOnset) {
  struct {
    std::vector<hopLine> hops;
    int last;
    int want;
  } cases[] = {
      // The worked example: the third hop.
      {{{"a", 100, 0, 1}, {"b", 100, 0, 9}, {"c", 100, 0, 75}, {"d", 100, 0, 80}}, 3, 2},
      // The end falls back below the step minus 30.
      {{{"a", 100, 0, 1}, {"b", 100, 0, 9}, {"c", 100, 0, 75}, {"d", 100, 0, 40}}, 3, -1},
      // Exactly 60 up and exactly 30 back down both count.
      {{{"a", 100, 0, 10}, {"b", 100, 0, 70}, {"c", 100, 0, 40}}, 2, 1},
      // 59.9 up is no step.
      {{{"a", 100, 0, 10}, {"b", 100, 0, 69.9}, {"c", 100, 0, 70}}, 2, -1},
      // A silent hop never becomes the previous one.
      {{{"a", 100, 0, 1}, {"", 0, 100, 0}, {"c", 100, 0, 61}, {"d", 100, 0, 61}}, 3, 2},
      // The first responding hop is never the onset.
      {{{"a", 100, 0, 500}, {"b", 100, 0, 500}}, 1, -1},
      // Only positions up to last are walked, and last's own average is the reference.
      {{{"a", 100, 0, 1}, {"b", 100, 0, 80}, {"c", 100, 0, 85}, {"d", 100, 0, 5}}, 2, 1},
      {{{"a", 100, 0, 1}, {"b", 100, 0, 9}, {"c", 100, 0, 75}}, 1, -1},
  };
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(latencyOnset(hopsOf(cases[i].hops), cases[i].last), cases[i].want) << "case " << i;
}

TEST(Analyze, SideDesc) {
  auto hop = [](const char* ip, const char* asn, const char* name) { return hopsOf({{ip, 1, 0, 1, asn, name}})[0]; };
  struct {
    const char* name;
    rowData hop;
    const char* isp;
    const char* dest;
    const char* key;
    const char* desc;
  } cases[] = {
      // CGNAT is always the ISP's last mile, with the AS suffix when known.
      {"cgnat", hop("100.64.1.1", "", ""), "", "", "ISP", "ISP side (carrier-grade NAT / last-mile)"},
      {"cgnat with AS", hop("100.64.1.1", "64496", ""), "", "", "ISP",
       "ISP side (carrier-grade NAT / last-mile) — AS64496"},
      // The destination's AS number is tested before the ISP's.
      {"dest and isp equal", hop("192.0.2.1", "64510", "EXAMPLE-NET"), "64510", "64510", "DESTINATION",
       "DESTINATION side (the server's own network) — EXAMPLE-NET (AS64510)"},
      {"isp", hop("192.0.2.1", "64496", "EXAMPLE-ISP Example Access"), "64496", "64510", "ISP",
       "ISP side — EXAMPLE-ISP Example Access (AS64496)"},
      {"isp, number only", hop("192.0.2.1", "64496", ""), "64496", "64510", "ISP", "ISP side — AS64496"},
      {"transit", hop("192.0.2.1", "65540", "TRANSIT-EX"), "64496", "64510", "TRANSIT",
       "TRANSIT side (upstream between your ISP and the destination) — TRANSIT-EX (AS65540)"},
      // Empty AS numbers never match, even an empty destination or ISP number.
      {"no AS data", hop("192.0.2.1", "", ""), "", "", "TRANSIT",
       "TRANSIT side (upstream between your ISP and the destination)"},
      // AS numbers compare as exact texts.
      {"AS prefix differs", hop("192.0.2.1", "AS64496", ""), "64496", "", "TRANSIT",
       "TRANSIT side (upstream between your ISP and the destination) — ASAS64496"},
      // A hop without an address.
      {"unknown segment", hop("", "", ""), "", "", "UNKNOWN", "unknown segment"},
  };
  for (const auto& c : cases) {
    auto got = describeSide(networkSide(c.isp, c.dest, c.hop), c.hop, {});
    EXPECT_EQ(verdictText(got.key), c.key) << c.name;
    EXPECT_EQ(got.desc, c.desc) << c.name;
  }
}

TEST(Analyze, SideOfConfiguredCgnatOutsideTheFixedRange) {
  // 10.x configured as CGNAT behind the edge is the upstream's; 100.64.x not configured reaches sideDesc.
  addressBook book(testsupport::makeIdentity("198.18.4.0/23", "64500", "", "10.0.0.0/8"));
  auto hops = hopsOf({{"192.0.2.1", 1, 0, 1}, {"100.64.5.5", 1, 0, 1}, {"10.1.1.1", 1, 0, 1}});
  const placedPath path = placeHops({hops[0].addr, hops[1].addr, hops[2].addr}, book);
  ASSERT_EQ(path.edge, 0);
  EXPECT_EQ(describeSide(sideAt(hops, path, 1, "", ""), hops[1], book.identity()).desc,
            "ISP side (carrier-grade NAT / last-mile)");
  EXPECT_EQ(describeSide(sideAt(hops, path, 2, "", ""), hops[2], book.identity()).desc,
            "ISP side (internal hop inside the upstream's network)");
}

TEST(Analyze, EndAndOnsetHops) {
  struct {
    const char* name;
    std::vector<hopLine> hops;
    bool reached;
    int64_t end, onset;
  } cases[] = {
      {"nothing collected", {}, false, 0, 0},
      {"healthy: the destination, no onset",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 10}, {"198.51.100.7", 100, 0, 20}},
       true,
       3,
       0},
      {"loss only at the destination: it is the onset too",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 10}, {"198.51.100.7", 95, 5.0, 20}},
       true,
       3,
       3},
      {"loss from hop 2 on",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 94, 6, 10}, {"198.51.100.7", 94, 6, 20}},
       true,
       3,
       2},
      {"latency steps up at hop 2 and stays",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 90}, {"198.51.100.7", 100, 0, 95}},
       true,
       3,
       2},
      {"silent destination: the last hop that answered",
       {{"192.168.1.1", 100, 0, 1}, {"192.0.2.1", 100, 0, 10}, {"", 0, 100, 0}},
       false,
       2,
       0},
  };
  for (const auto& c : cases) {
    analysisResult r;
    r.targetIPs = {testsupport::ip("198.51.100.7")};
    r.reached = c.reached;
    r.hops = hopsOf(c.hops);
    addressBook book = reporttest::velqorBook();
    analyze(r, book);
    EXPECT_EQ(r.endTTL, c.end) << c.name;
    EXPECT_EQ(r.onsetTTL, c.onset) << c.name;
  }
}
