// The Linux prober on the machine's own loopback: a real ICMP socket and a real echo reply.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/icmp_socket_posix.h"

using namespace std::chrono;

namespace {

// The TTL our request to the loopback address went out with, as a raw socket (root only) sees the
// packet arrive; none where no raw socket opens.
std::optional<int> ttlSeen(int raw, uint16_t id, uint16_t seq) {
  // A raw IPv4 socket delivers the IP header too, so 28 bytes is the least that can matter: 20 of
  // IP and 8 of ICMP. Anything shorter, or the -1 of an empty queue, ends the loop without
  // blocking.
  uint8_t b[1500];
  for (ssize_t n; (n = recv(raw, b, sizeof b, MSG_DONTWAIT)) >= 28;) {
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20, so the ICMP message starts at
    // b[20].
    const size_t ihl = size_t(b[0] & 0x0F) * 4;
    if (n < static_cast<ssize_t>(ihl + 8) || b[ihl] != 8) continue;  // echo requests only
    // Identifier and sequence pick our request out of other pings, high byte first; b[8] is the IP
    // header's TTL, which loopback leaves undiminished.
    if ((b[ihl + 4] << 8 | b[ihl + 5]) == id && (b[ihl + 6] << 8 | b[ihl + 7]) == seq) return b[8];
  }
  return std::nullopt;
}

}  // namespace

TEST(IcmpSocket, LoopbackEchoGoesOutWithItsTtlAndComesBackTimedFinely) {
  openedSocket o = openIcmpSocket();
  if (!o.socket) GTEST_SKIP() << o.failure;
  const auto s = std::move(o.socket);
  // Opened before the first probe, because a raw socket queues only what arrives while it is open.
  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  const ipAddr loopback = ipaddr::v4(127, 0, 0, 1);
  int finerThanMs = 0;
  for (int ttl : {1, 7, 200}) {
    SCOPED_TRACE("TTL " + std::to_string(ttl));
    const echoResult r = exchangeEcho(*s, loopback, static_cast<uint8_t>(ttl), milliseconds(1000));
    EXPECT_EQ(r.kind, echoKind::echoReply);
    EXPECT_EQ(r.from, loopback);
    EXPECT_GT(r.rtt, nanoseconds(0));
    EXPECT_LT(r.rtt, milliseconds(1000));
    // One round trip may happen to be a whole number of milliseconds, so a single finer one out of
    // three is enough.
    if (r.rtt % milliseconds(1) != nanoseconds(0)) finerThanMs++;
    int set = 0;
    socklen_t len = sizeof set;
    ASSERT_EQ(getsockopt(s->fd, SOL_IP, IP_TTL, &set, &len), 0);
    EXPECT_EQ(set, ttl);
    if (raw >= 0) {
      EXPECT_EQ(ttlSeen(raw, s->id, s->seq), ttl) << "the request as it arrived";
    }
  }
  EXPECT_GT(finerThanMs, 0) << "round trips are measured finer than whole milliseconds";
  if (raw >= 0) close(raw);
}

TEST(IcmpSocket, LoopbackIcmp6EchoGoesOutWithItsHopLimit) {
  openedSocket o = openIcmpSocket(true);
  if (!o.socket) GTEST_SKIP() << o.failure;
  const auto s = std::move(o.socket);
  const ipAddr loopback = *ipaddr::parse("::1");
  for (int hops : {1, 7, 200}) {
    SCOPED_TRACE("hop limit " + std::to_string(hops));
    const echoResult r = exchangeEcho(*s, loopback, static_cast<uint8_t>(hops), milliseconds(1000));
    if (r.kind == echoKind::sendFailed) GTEST_SKIP() << "no IPv6 on the loopback here";
    EXPECT_EQ(r.kind, echoKind::echoReply);
    EXPECT_EQ(r.from, loopback);
    EXPECT_GT(r.rtt, nanoseconds(0));
    int set = 0;
    socklen_t len = sizeof set;
    // A raw ICMPv6 socket delivers no IPv6 header to read the hop limit from, so the socket's own
    // setting is checked instead.
    ASSERT_EQ(getsockopt(s->fd, SOL_IPV6, IPV6_UNICAST_HOPS, &set, &len), 0);
    EXPECT_EQ(set, hops);
  }
  // The same socket has just reached ::1, so the failure here comes from the address family.
  EXPECT_EQ(exchangeEcho(*s, ipaddr::v4(127, 0, 0, 1), 1, milliseconds(100)).kind, echoKind::sendFailed)
      << "an IPv4 address on an IPv6 socket";
}
