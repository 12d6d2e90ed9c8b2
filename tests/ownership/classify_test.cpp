#include <gtest/gtest.h>

#include "ownership/classify.h"
#include "support/test_support.h"

TEST(Classify, SegmentTable) {
  struct {
    const char* ip;
    const char* seg;
  } cases[] = {
      {"", "?"},
      {"*", "?"},
      {"10.255.255.255", "LAN"},
      {"172.15.0.1", "PUBLIC"},
      {"172.16.0.1", "LAN"},
      {"172.31.255.255", "LAN"},
      {"172.32.0.1", "PUBLIC"},
      {"192.168.0.1", "LAN"},
      {"169.254.10.1", "LAN"},
      {"100.63.255.255", "PUBLIC"},
      {"100.64.0.0", "CGNAT"},
      {"100.127.255.255", "CGNAT"},
      {"100.128.0.1", "PUBLIC"},
      {"127.0.0.1", "PUBLIC"},
      {"224.0.0.1", "PUBLIC"},
      // IPv6: link-local fe80::/10 and unique-local fc00::/7 stay in the premises.
      {"fe80::1", "LAN"},
      {"febf:ffff::1", "LAN"},
      {"fec0::1", "PUBLIC"},
      {"fc00::1", "LAN"},
      {"fdff:ffff::1", "LAN"},
      {"fbff::1", "PUBLIC"},
      {"fe00::1", "PUBLIC"},
      {"2001:db8:51::1", "PUBLIC"},
      {"2001:DB8::0001", "PUBLIC"},
      {"::1", "PUBLIC"},
      {"::ffff:192.168.1.1", "LAN"},
      {"::ffff:100.64.1.1", "CGNAT"},
      {"fe80::1%eth0", "?"},
      {"192.168.1.1 ", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(segmentText(classifyIP(c.ip)), c.seg) << c.ip;
}

TEST(Classify, HomeAndSpecialAddresses) {
  auto book = testsupport::makeBook("198.51.100.0/24,2001:db8::/32", "64500", "198.51.100.10=Meta", "100.64.0.0/10");
  EXPECT_TRUE(book->ipInHome(testsupport::ip("198.51.100.1")));
  EXPECT_TRUE(book->ipInHome(testsupport::ip("::ffff:198.51.100.1")));
  EXPECT_TRUE(book->ipInHome(testsupport::ip("2001:db8::5")));
  EXPECT_FALSE(book->ipInHome(testsupport::ip("198.51.101.1")));
  EXPECT_FALSE(book->ipInHome(testsupport::ip("198.51.100.10"))) << "a special address is never home";
  EXPECT_FALSE(book->markHomeASN(testsupport::ip("198.51.100.10"), "64500"));
  EXPECT_FALSE(book->ipInHome(testsupport::ip("198.51.100.10")));
}

TEST(Classify, LearningHomeThroughAsNumbers) {
  auto book = testsupport::makeBook("", "64500", "", "");
  EXPECT_FALSE(book->markHomeASN(testsupport::ip("203.0.113.50"), ""));
  EXPECT_FALSE(book->markHomeASN(testsupport::ip("203.0.113.50"), "64501"));
  EXPECT_FALSE(book->markHomeASN(testsupport::ip("203.0.113.50"), "AS64500")) << "exact text comparison";
  EXPECT_FALSE(book->ipInHome(testsupport::ip("203.0.113.50")));
  EXPECT_TRUE(book->markHomeASN(testsupport::ip("203.0.113.50"), "64500"));
  EXPECT_TRUE(book->ipInHome(testsupport::ip("203.0.113.50")));
  EXPECT_TRUE(book->ipInHome(testsupport::ip("::ffff:203.0.113.50"))) << "one address, however it is written";
  EXPECT_FALSE(book->ipInHome(testsupport::ip("203.0.113.51")));
}

TEST(Classify, ConfiguredCgnatIsSeparateFromTheFixedRange) {
  {
    auto book = testsupport::makeBook("", "", "", "10.0.0.0/8");
    EXPECT_TRUE(book->ipInCGNAT(testsupport::ip("10.1.2.3")));
    EXPECT_EQ(classifyIP("10.1.2.3"), addressSegment::lan);
    EXPECT_FALSE(book->ipInCGNAT(testsupport::ip("100.64.0.1")));
  }
  auto book = testsupport::makeBook("", "", "", "");
  EXPECT_FALSE(book->ipInCGNAT(testsupport::ip("100.64.0.1")));
  EXPECT_EQ(classifyIP("100.64.0.1"), addressSegment::cgnat);
}
