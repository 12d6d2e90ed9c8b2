#include <gtest/gtest.h>

#include "base/ipaddr.h"

TEST(IpAddr, CanonicalText) {
  // RFC 5952: lower case, no leading zeros, the longest run of two or more zero groups (the first of
  // equal runs) as "::", a lone zero group written out; IPv4 in dotted decimal.
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // equal runs: the first
      {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},       // the longer run
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"::", "::"},
      {"::1", "::1"},
      {"fe80::", "fe80::"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"fe80::0aBc:1", "fe80::abc:1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},  // the mapped form reads as IPv4
      {"192.0.2.10", "192.0.2.10"},
      {"0.0.0.0", "0.0.0.0"},
  };
  for (const auto& c : cases) {
    auto a = ipaddr::parse(c.in);
    ASSERT_TRUE(a) << c.in;
    EXPECT_EQ(ipaddr::format(*a), c.want) << c.in;
  }
  EXPECT_TRUE(ipaddr::isUnspecified(*ipaddr::parse("::")));
  EXPECT_TRUE(ipaddr::isUnspecified(*ipaddr::parse("0.0.0.0")));
  EXPECT_FALSE(ipaddr::isUnspecified(*ipaddr::parse("::1")));
  EXPECT_EQ(ipaddr::parse("192.0.2.10"), ipaddr::v4(192, 0, 2, 10));
  EXPECT_NE(ipaddr::parse("192.0.2.10"), ipaddr::parse("::c000:20a"));  // IPv4-compatible is IPv6
}

TEST(IpAddr, WindowsAddressValues) {
  const uint8_t v4[4] = {8, 8, 4, 4};
  const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 8, 8, 4, 4};
  const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(ipToDWORD(v4, 4), 0x04040808u) << "first octet is the lowest byte";
  EXPECT_EQ(ipToDWORD(mapped, 16), ipToDWORD(v4, 4));
  EXPECT_EQ(ipToDWORD(v6, 16), 0u);
  EXPECT_EQ(ipToDWORD(v4, 3), 0u);
  EXPECT_EQ(dwordToIP(0x04040808u), "8.8.4.4");
  EXPECT_EQ(dwordToIP(0), "0.0.0.0");
  EXPECT_EQ(dwordToIP(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(ipaddr::parse("::ffff:8.8.4.4"), ipaddr::v4(8, 8, 4, 4));
  EXPECT_FALSE(ipaddr::parse("2001:db8::1")->v4);
}

TEST(IpAddr, ReverseQueryNames) {
  EXPECT_EQ(ipaddr::reverseName(*ipaddr::parse("203.0.113.1")), "1.113.0.203.in-addr.arpa");
  EXPECT_EQ(ipaddr::reverseName(*ipaddr::parse("::ffff:192.0.2.10")), "10.2.0.192.in-addr.arpa");
  EXPECT_EQ(ipaddr::reverseName(*ipaddr::parse("2001:db8::567:89ab")),
            "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
}
