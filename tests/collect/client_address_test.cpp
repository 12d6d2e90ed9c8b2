/*
 * Checks how a peer address becomes a source network and a limit key, and whose address and scheme
 * count when a proxy stands in front. Tables of cases go through the functions, and each failure
 * prints the input or the name of its case. A forwarded header changes a result only where the
 * call says the peer is trusted.
 */
#include "collect/client_address.h"

#include <gtest/gtest.h>

TEST(ClientAddress, SourceNetworksAndLimitKeys) {
  // An IPv4 address gives a /24 network but a /32 key, while IPv6 gives the same /48 for both, so
  // two hosts in 2001:db8:7::/48 share one key. In the mapped hexadecimal row CB00:7109 is 203.0
  // and 113.9. Text that is no bare address, such as one with a port, gives two empty strings.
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

TEST(ClientAddress, ATrustedProxyNamesItsClient) {
  const ipAddr proxy = *ipaddr::parse("10.0.0.5");
  const ipAddr peer = *ipaddr::parse("203.0.113.9");
  const std::vector<ipAddr> trusted = {proxy, *ipaddr::parse("2001:db8::5")};
  EXPECT_TRUE(isTrustedProxy(proxy, trusted));
  EXPECT_TRUE(isTrustedProxy(*ipaddr::parse("::ffff:10.0.0.5"), trusted));  // seen on a dual-stack socket
  EXPECT_FALSE(isTrustedProxy(peer, trusted));
  struct {
    const char* name;
    bool trustedPeer;
    const char* forwardedFor;
    const char* want;
  } cases[] = {
      {"no proxy: the peer, whatever the header says", false, "198.51.100.1", "203.0.113.9"},
      {"the proxy's own entry", true, "198.51.100.1", "198.51.100.1"},
      {"the right-most of a chain; the left ones are the client's claims", true, "192.0.2.1, 198.51.100.1",
       "198.51.100.1"},
      {"an IPv6 client", true, "2001:db8:1::2", "2001:db8:1::2"},
      {"an IPv6 client in brackets with a port", true, "[2001:db8:1::2]:4711", "2001:db8:1::2"},
      {"an IPv4 client with a port", true, "198.51.100.1:4711", "198.51.100.1"},
      {"no header: the proxy itself", true, "", "203.0.113.9"},
      {"no address at the right: the proxy itself", true, "198.51.100.1, unknown", "203.0.113.9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ipaddr::format(clientAddress(peer, c.trustedPeer, c.forwardedFor)), c.want) << c.name;
}

// As with the addresses, the last entry decides: "http, https" counts as HTTPS and "https, http"
// does not. Case is ignored.
TEST(ClientAddress, HttpsOnlyAsATrustedProxySays) {
  EXPECT_TRUE(forwardedHttps(true, "https"));
  EXPECT_TRUE(forwardedHttps(true, "HTTPS"));
  EXPECT_TRUE(forwardedHttps(true, "http, https"));
  EXPECT_FALSE(forwardedHttps(true, "https, http"));
  EXPECT_FALSE(forwardedHttps(true, ""));
  EXPECT_FALSE(forwardedHttps(false, "https"));
}
