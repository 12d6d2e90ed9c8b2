#include "collect/client_address.h"

#include <gtest/gtest.h>

TEST(ClientAddress, SourceNetworksAndLimitKeys) {
  struct {
    const char* address;
    const char* network;
    const char* key;
  } cases[] = {
      {"203.0.113.9", "203.0.113.0/24", "203.0.113.9/32"},
      {"127.0.1.5", "127.0.1.0/24", "127.0.1.5/32"},
      // A dual-stack socket shows an IPv4 peer mapped into IPv6: it is that IPv4 address.
      {"::ffff:203.0.113.9", "203.0.113.0/24", "203.0.113.9/32"},
      {"::FFFF:CB00:7109", "203.0.113.0/24", "203.0.113.9/32"},
      {"2001:db8:7:8:9::1", "2001:db8:7::/48", "2001:db8:7::/48"},
      {"2001:db8:7:ffff:ffff:ffff:ffff:ffff", "2001:db8:7::/48", "2001:db8:7::/48"},
      {"::1", "::/48", "::/48"},
      {"fe80::1%eth0", "fe80::/48", "fe80::/48"},
      {"[2001:db8::1]", "2001:db8::/48", "2001:db8::/48"},
      {"", "", ""},
      {"localhost", "", ""},
      {"203.0.113.9:443", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sourceNetwork(c.address), c.network) << c.address;
    EXPECT_EQ(addressKey(c.address), c.key) << c.address;
  }
}
