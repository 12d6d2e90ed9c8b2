#include <gtest/gtest.h>

#include "config/targets.h"
#include "platform/interfaces.h"
#include "support/test_support.h"

namespace {

// The address as the texts show it; empty for none.
std::string text(const std::optional<ipAddr>& a) {
  return a ? ipaddr::format(*a) : "";
}
std::set<std::string> texts(const std::set<ipAddr>& as) {
  std::set<std::string> out;
  for (const auto& a : as) out.insert(ipaddr::format(a));
  return out;
}

}  // namespace

TEST(Targets, EmptyTexts) {
  for (const char* t : {"", "   ", ",,,", " , , "}) EXPECT_TRUE(parseTargets(t).empty()) << t;
}

TEST(Targets, LiteralsAreTakenWithoutLookup) {
  auto t = parseTargets(" 192.0.2.1 ,2001:DB8:0::0001, ::ffff:198.51.100.2");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].spec, "192.0.2.1");
  EXPECT_EQ(text(t[0].primary), "192.0.2.1");
  EXPECT_EQ(texts(t[0].ips), std::set<std::string>{"192.0.2.1"});
  EXPECT_EQ(t[1].spec, "2001:db8::1");  // IPv6 as every text shows it
  EXPECT_EQ(text(t[1].primary), "2001:db8::1");
  EXPECT_EQ(texts(t[1].ips), std::set<std::string>{"2001:db8::1"});
  // The mapped form is typed as it was, and probed and matched as the IPv4 address the hops show.
  EXPECT_EQ(t[2].spec, "::ffff:198.51.100.2");
  EXPECT_EQ(text(t[2].primary), "198.51.100.2");
  EXPECT_EQ(texts(t[2].ips), std::set<std::string>{"198.51.100.2"});
}

TEST(Targets, AddressesNoProbeCanGoToAreRefused) {
  const struct {
    const char* typed;
    const char* why;
  } cases[] = {
      {"0.0.0.0", "the unspecified address"},
      {"::", "the unspecified address"},
      {"::ffff:0.0.0.0", "the unspecified address"},
      {"224.0.0.1", "a multicast address"},
      {"239.255.255.250", "a multicast address"},
      {"ff02::1", "a multicast address"},
      {"255.255.255.255", "the broadcast address"},
      {"fe80::1", "a link-local address, reachable only with its interface (such as fe80::1%eth0)"},
      {"fe80::1%zelk-no-such-interface", "no interface \"zelk-no-such-interface\" on this computer"},
      {"fe80::1%4000000000", "no interface \"4000000000\" on this computer"},
  };
  for (const auto& c : cases) {
    const auto t = parseTargets(c.typed);
    ASSERT_EQ(t.size(), 1u) << c.typed;
    EXPECT_EQ(t[0].refusal, c.why) << c.typed;
    EXPECT_EQ(text(t[0].primary), "") << c.typed;
    EXPECT_EQ(t[0].spec, c.typed);
  }
  // Neighbours of those ranges are ordinary addresses.
  for (const char* ok : {"223.255.255.255", "240.0.0.1", "fec0::1", "fe7f::1", "0.0.0.1"})
    EXPECT_EQ(parseTargets(ok)[0].refusal, "") << ok;
  // A name that stands only for such addresses is refused as well; one with another address is probed
  // at that one.
  tinfo sinkhole, mixed;
  chooseAddresses(sinkhole, {"0.0.0.0"}, addressChoice::preferV4);
  EXPECT_EQ(sinkhole.refusal, "it stands for 0.0.0.0, the unspecified address");
  EXPECT_EQ(text(sinkhole.primary), "");
  chooseAddresses(mixed, {"0.0.0.0", "192.0.2.5"}, addressChoice::preferV4);
  EXPECT_EQ(text(mixed.primary), "192.0.2.5");
  EXPECT_EQ(mixed.refusal, "");
}

TEST(Targets, AZoneNamingAnInterfaceGoesWithTheAddress) {
  const auto lo = platform::interfaceIndex("lo");
  if (!lo) GTEST_SKIP() << "no interface called lo here";
  const auto t = parseTargets("fe80::1%lo");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].spec, "fe80::1%lo") << "typed as it was";
  EXPECT_EQ(text(t[0].primary), "fe80::1") << "as the hops show it";
  EXPECT_EQ(t[0].primary->zone, *lo);
  EXPECT_EQ(t[0].refusal, "");
  EXPECT_EQ(parseTargets("fe80::1%" + std::to_string(*lo))[0].primary->zone, *lo) << "by its number";
}

TEST(Targets, NamesGoThroughTheSystemResolver) {
  // localhost is answered from the hosts file; nothing leaves the machine.
  auto t = parseTargets("localhost");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].spec, "localhost");
  EXPECT_EQ(text(t[0].primary), "127.0.0.1");
  EXPECT_EQ(t[0].ips.count(testsupport::ip("::1")), 0u) << "IPv6 answers are skipped";
}

TEST(Targets, UnresolvableNameStillYieldsAnEntry) {
  // A name outside the hosts file would reach the machine's DNS server: only ask where the test
  // script has put the tests in a network namespace with no route out.
  if (!testsupport::networkIsolated()) GTEST_SKIP() << "needs the isolated network of scripts/test.sh";
  auto t = parseTargets("no-such-host.invalid, bad name.invalid");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].spec, "no-such-host.invalid");
  EXPECT_TRUE(t[0].ips.empty());
  EXPECT_EQ(text(t[0].primary), "");
  EXPECT_EQ(t[1].spec, "bad name.invalid");
  EXPECT_EQ(text(t[1].primary), "");
}

TEST(Targets, FamilyChoiceForEveryKindOfAnswer) {
  // What the resolver gave, in its order, and what each choice makes of it: the primary and the
  // addresses of its family (IPv6 as texts show it).
  const std::vector<std::string> v4 = {"192.0.2.10", "192.0.2.11"}, v6 = {"2001:DB8:2::10", "2001:db8:2::11"},
                                 both = {"2001:db8:2::10", "192.0.2.10", "2001:db8:2::11", "192.0.2.11"},
                                 mapped = {"::ffff:192.0.2.10", "2001:db8:2::10"}, none = {};
  const std::set<std::string> all4 = {"192.0.2.10", "192.0.2.11"}, all6 = {"2001:db8:2::10", "2001:db8:2::11"};
  struct {
    const char* what;
    const std::vector<std::string>& resolved;
    addressChoice choice;
    std::string primary;
    std::set<std::string> ips;
  } cases[] = {
      {"IPv4 only, no choice", v4, addressChoice::preferV4, "192.0.2.10", all4},
      {"IPv4 only, -4", v4, addressChoice::v4Only, "192.0.2.10", all4},
      {"IPv4 only, -6: nothing to probe", v4, addressChoice::v6Only, "", {}},
      {"IPv6 only, no choice: IPv6", v6, addressChoice::preferV4, "2001:db8:2::10", all6},
      {"IPv6 only, -4: nothing to probe", v6, addressChoice::v4Only, "", {}},
      {"IPv6 only, -6", v6, addressChoice::v6Only, "2001:db8:2::10", all6},
      {"dual-stack, no choice: IPv4 first, as before", both, addressChoice::preferV4, "192.0.2.10", all4},
      {"dual-stack, -4", both, addressChoice::v4Only, "192.0.2.10", all4},
      {"dual-stack, -6", both, addressChoice::v6Only, "2001:db8:2::10", all6},
      {"the mapped form counts as IPv4, as the hops show it", mapped, addressChoice::preferV4, "192.0.2.10",
       {"192.0.2.10"}},
      {"no answer", none, addressChoice::preferV4, "", {}},
  };
  for (const auto& c : cases) {
    tinfo t;
    chooseAddresses(t, c.resolved, c.choice);
    EXPECT_EQ(text(t.primary), c.primary) << c.what;
    EXPECT_EQ(texts(t.ips), c.ips) << c.what;
  }
  // Literals take the same road.
  EXPECT_EQ(text(parseTargets("2001:DB8::0001")[0].primary), "2001:db8::1");
  EXPECT_EQ(text(parseTargets("2001:db8::1", addressChoice::v4Only)[0].primary), "");
  EXPECT_EQ(text(parseTargets("192.0.2.1", addressChoice::v6Only)[0].primary), "");
}
