#include <gtest/gtest.h>

#include "config/targets.h"
#include "support/test_support.h"

TEST(Targets, EmptyTexts) {
  for (const char* t : {"", "   ", ",,,", " , , "}) EXPECT_TRUE(parseTargets(t).empty()) << t;
}

TEST(Targets, LiteralsAreTakenAsWrittenWithoutLookup) {
  auto t = parseTargets(" 192.0.2.1 ,2001:db8::1, ::ffff:198.51.100.2");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].spec, "192.0.2.1");
  EXPECT_EQ(t[0].primary, "192.0.2.1");
  EXPECT_EQ(t[0].ips, std::set<std::string>{"192.0.2.1"});
  EXPECT_EQ(t[1].primary, "2001:db8::1");
  EXPECT_EQ(t[1].ips, std::set<std::string>{"2001:db8::1"});
  EXPECT_EQ(t[2].primary, "::ffff:198.51.100.2");
}

TEST(Targets, NamesGoThroughTheSystemResolver) {
  // localhost is answered from the hosts file; nothing leaves the machine.
  auto t = parseTargets("localhost");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].spec, "localhost");
  EXPECT_EQ(t[0].primary, "127.0.0.1");
  EXPECT_EQ(t[0].ips.count("::1"), 0u) << "IPv6 answers are skipped";
}

TEST(Targets, UnresolvableNameStillYieldsAnEntry) {
  // A name outside the hosts file would reach the machine's DNS server: only ask where the test
  // script has put the tests in a network namespace with no route out.
  if (!testsupport::networkIsolated()) GTEST_SKIP() << "needs the isolated network of scripts/test.sh";
  auto t = parseTargets("no-such-host.invalid, bad name.invalid");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].spec, "no-such-host.invalid");
  EXPECT_TRUE(t[0].ips.empty());
  EXPECT_EQ(t[0].primary, "");
  EXPECT_EQ(t[1].spec, "bad name.invalid");
  EXPECT_EQ(t[1].primary, "");
}
