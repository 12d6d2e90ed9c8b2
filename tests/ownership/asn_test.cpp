#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/test_support.h"
#include "build_defaults.h"
#include "ownership/asn.h"

namespace {

// Answers from a table of names; counts the queries.
struct fakeDns {
  std::map<std::string, std::vector<std::string>> records;
  std::vector<std::string> asked;
  txtLookupFn fn() {
    return [this](const std::string& name) {
      asked.push_back(name);
      auto it = records.find(name);
      if (it == records.end()) return txtAnswer{{}, "dns: no such host"};
      return txtAnswer{it->second, ""};
    };
  }
};

std::string origin(const std::string& reversed) {
  return reversed + "." + buildDefaults::asnOriginZone;
}
std::string asName(const std::string& asn) {
  return "AS" + asn + "." + buildDefaults::asnNameZone;
}

}  // namespace

TEST(Asn, AnswerParsing) {
  struct {
    const char* note;
    std::vector<std::string> originTexts;  // TXT texts of the origin answer
    std::vector<std::string> nameTexts;    // TXT texts of the AS-name answer (for AS 64500)
    asnTriple want;
    size_t queries;
  } cases[] = {
      {"usual answer",
       {"64500 | 192.0.2.0/24 | US | arin | 2001-01-01"},
       {"64500 | US | arin | 2001-01-01 | EXAMPLE-NET Example Networks, US"},
       {"64500", "EXAMPLE-NET Example Networks", "US"},
       2},
      {"two AS numbers: the first",
       {"64500 64501 | 192.0.2.0/24 | NL | ripe"},
       {"64500 | NL | ripe | x | N, NL"},
       {"64500", "N", "NL"},
       2},
      {"only two fields", {"64500 | 192.0.2.0/24"}, {}, {"", "", ""}, 1},
      {"blank field 0 with a country", {"   | 192.0.2.0/24 | US"}, {}, {"", "", "US"}, 1},
      {"AS-name answer with four fields", {"64500|p|US"}, {"64500 | US | arin | 2001"}, {"64500", "", "US"}, 2},
      {"field 4 without a comma stays whole",
       {"64500|p|US"},
       {"a|b|c|d|  Plain Name  "},
       {"64500", "Plain Name", "US"},
       2},
      {"two commas: only the last part goes",
       {"64500|p|US"},
       {"a|b|c|d|Name, Inc., US"},
       {"64500", "Name, Inc.", "US"},
       2},
      {"comma at position 0 keeps the field", {"64500|p|US"}, {"a|b|c|d|,US"}, {"64500", ",US", "US"}, 2},
      {"no origin record", {}, {}, {"", "", ""}, 1},
      {"empty strings", {""}, {}, {"", "", ""}, 1},
      {"only bars", {"||||||||"}, {}, {"", "", ""}, 1},
      // Controls become spaces and bytes that are no UTF-8 become U+FFFD, before the fields are read.
      {"binary bytes",
       {std::string("\x00\xff|\x01|\xfe\x80", 7)},
       {},
       {"\xEF\xBF\xBD", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},
       2},
      // A line feed, DEL, NEL and the direction overrides cannot add lines or turn the text around.
      {"control and direction characters",
       {"64500|p|US"},
       {"a|b|c|d|EVIL\nROW\x7f\xc2\x85X\xe2\x80\xae\xe2\x81\xa6Y, US"},
       {"64500", "EVIL ROW  X  Y", "US"},
       2},
      // Nor can the line and paragraph separators, direction marks and other format characters.
      {"separators and format characters",
       {"64500|p|US"},
       {"a|b|c|d|GOOD\u2028SECOND LINE\u200f\u2029X\ufeff\u200b, US"},
       {"64500", "GOOD SECOND LINE  X", "US"},
       2},
      // At most 256 bytes of whole characters: the "é" that would end at byte 257 goes.
      {"long name",
       {"64500|p|US"},
       {"a|b|c|d|" + std::string(255, 'x') + "\xC3\xA9" + "tail, US"},
       {"64500", std::string(255, 'x'), "US"},
       2},
      {"64 KB record", {std::string(65536, '9')}, {}, {"", "", ""}, 1},
      {"second record ignored",
       {"64500|p|US", "64501|p|DE"},
       {"a|b|c|d|N, US", "a|b|c|d|M, DE"},
       {"64500", "N", "US"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    fakeDns dns;
    if (!c.originTexts.empty()) dns.records[origin("33.2.0.192")] = c.originTexts;
    if (!c.nameTexts.empty()) dns.records[asName("64500")] = c.nameTexts;
    asnTriple t = asnLookupWith(testsupport::ip("192.0.2.33"), dns.fn());
    EXPECT_EQ(t.asn, c.want.asn);
    EXPECT_EQ(t.name, c.want.name);
    EXPECT_EQ(t.cc, c.want.cc);
    EXPECT_EQ(dns.asked.size(), c.queries);
    if (!dns.asked.empty()) {
      EXPECT_EQ(dns.asked[0], origin("33.2.0.192"));
    }
  }
}

TEST(Asn, Ipv6OriginIsAskedByItsNibblesInReverse) {
  struct {
    const char* ip;
    const char* name;
  } cases[] = {
      {"2001:db8::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.origin6.asn.cymru.com"},
      {"2001:DB8:ABCD:12::fe0", "0.e.f.0.0.0.0.0.0.0.0.0.0.0.0.0.2.1.0.0.d.c.b.a.8.b.d.0.1.0.0.2.origin6.asn.cymru.com"},
      {"::", "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.origin6.asn.cymru.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(originName(*ipaddr::parse(c.ip)), c.name) << c.ip;
  fakeDns dns;
  dns.records[cases[0].name] = {"64496 | 2001:db8::/32 | DE | ripencc | 2010-01-01"};
  dns.records[asName("64496")] = {"64496 | DE | ripencc | 2010-01-01 | SIX-NET Example Six, DE"};
  asnTriple t = asnLookupWith(testsupport::ip("2001:db8::1"), dns.fn());
  EXPECT_EQ(t.asn, "64496");
  EXPECT_EQ(t.name, "SIX-NET Example Six");
  EXPECT_EQ(t.cc, "DE");
}

TEST(Asn, NoAddressAsksNothing) {
  std::vector<rowData> silent(3);
  asnCacheMap none;
  enrichWith(silent, none, false, [](const ipAddr& a) -> asnTriple {
    ADD_FAILURE() << "asked about " << ipaddr::format(a);
    return {};
  });
  EXPECT_TRUE(none.empty());
  fakeDns dns;
  asnLookupWith(testsupport::ip("::ffff:198.51.100.7"), dns.fn());
  ASSERT_EQ(dns.asked.size(), 1u);
  EXPECT_EQ(dns.asked[0], origin("7.100.51.198")) << "the mapped form counts as IPv4";
}

TEST(Asn, EnrichSkipsAndCaches) {
  std::vector<rowData> hops(6);
  const char* ips[] = {"192.168.1.1", "", "100.64.0.1", "192.0.2.1", "192.0.2.1", "203.0.113.9"};
  for (int i = 0; i < 6; i++) hops[i].addr = testsupport::addr(ips[i]);
  std::vector<std::string> looked;
  auto lookup = [&](const ipAddr& a) {
    const std::string ip = ipaddr::format(a);
    looked.push_back(ip);
    return asnTriple{"64500", "N-" + ip, "US"};
  };
  asnCacheMap cache;
  enrichWith(hops, cache, true, lookup);
  EXPECT_TRUE(looked.empty()) << "no-ASN switch";
  EXPECT_TRUE(hops[3].asn.empty());
  enrichWith(hops, cache, false, lookup);
  EXPECT_EQ(looked, (std::vector<std::string>{"100.64.0.1", "192.0.2.1", "203.0.113.9"}));
  EXPECT_TRUE(hops[0].asn.empty());
  EXPECT_EQ(hops[2].asName, "N-100.64.0.1");
  EXPECT_EQ(hops[4].asName, "N-192.0.2.1");
  EXPECT_EQ(hops[4].cc, "US");
  EXPECT_EQ(cache.size(), 3u);
}

TEST(Asn, LookupGivesUpAtTheLimit) {
  // Shared with the worker, which outlives this test.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto slow = [release](const std::string&) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return txtAnswer{{"late"}, ""};
  };
  auto t0 = std::chrono::steady_clock::now();
  txtAnswer a = lookupWithin(slow, "x", std::chrono::milliseconds(200));
  auto took = std::chrono::steady_clock::now() - t0;
  *release = true;
  EXPECT_FALSE(a.error.empty());
  EXPECT_TRUE(a.texts.empty());
  EXPECT_LT(took, std::chrono::seconds(2));
  txtAnswer fast = lookupWithin([](const std::string& n) { return txtAnswer{{n}, ""}; }, "y", std::chrono::seconds(5));
  EXPECT_EQ(fast.texts, std::vector<std::string>{"y"});
}
