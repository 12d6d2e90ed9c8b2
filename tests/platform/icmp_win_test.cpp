// The Windows prober's edge: IcmpSendEcho's statuses and reply layout, as the system's own headers
// define them, into the probe's terms.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <ipexport.h>

#include <cstring>

#include "platform/icmp_win.h"

namespace {

struct replyBuffer {
  alignas(ICMP_ECHO_REPLY) uint8_t bytes[1500] = {};
};

replyBuffer entry(ULONG status, const uint8_t (&address)[4], ULONG rttMs) {
  replyBuffer b;
  ICMP_ECHO_REPLY e{};
  std::memcpy(&e.Address, address, 4);  // IPAddr: the octets in network order in memory
  e.Status = status;
  e.RoundTripTime = rttMs;
  std::memcpy(b.bytes, &e, sizeof e);
  return b;
}

void expectResult(const echoResult& got, const echoResult& want, const char* what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.from, want.from) << what;
  EXPECT_EQ(got.code, want.code) << what;
  EXPECT_EQ(got.rtt, want.rtt) << what;
}

}  // namespace

TEST(IcmpWin, StatusesAndLayoutIntoTheProbesTerms) {
  using std::chrono::milliseconds;
  const uint8_t router[4] = {203, 0, 113, 1}, none[4] = {0, 0, 0, 0};
  const ipAddr from = ipaddr::v4(203, 0, 113, 1);
  // Every status that comes with an answer, from one router, with its round trip.
  const struct {
    const char* what;
    ULONG status;
    echoKind kind;
    uint8_t code;
    ULONG rttMs;
  } answered[] = {
      {"echo reply", IP_SUCCESS, echoKind::echoReply, 0, 12},
      {"echo reply in 0 ms", IP_SUCCESS, echoKind::echoReply, 0, 0},
      {"TTL expired in transit", IP_TTL_EXPIRED_TRANSIT, echoKind::timeExceeded, 0, 7},
      {"TTL expired in reassembly", IP_TTL_EXPIRED_REASSEM, echoKind::timeExceeded, 1, 7},
      {"net unreachable", IP_DEST_NET_UNREACHABLE, echoKind::unreachable, 0, 3},
      {"host unreachable", IP_DEST_HOST_UNREACHABLE, echoKind::unreachable, 1, 3},
      {"protocol unreachable", IP_DEST_PROT_UNREACHABLE, echoKind::unreachable, 2, 3},
      {"port unreachable", IP_DEST_PORT_UNREACHABLE, echoKind::unreachable, 3, 3},
      {"packet too big", IP_PACKET_TOO_BIG, echoKind::unreachable, 4, 3},
      {"bad route", IP_BAD_ROUTE, echoKind::unreachable, 5, 3},
      {"parameter problem", IP_PARAM_PROBLEM, echoKind::otherError, 0, 3},
      {"source quench", IP_SOURCE_QUENCH, echoKind::otherError, 0, 3},
  };
  for (const auto& c : answered)
    expectResult(echoResultOf(1, entry(c.status, router, c.rttMs).bytes, 0),
                 {c.kind, from, c.code, milliseconds(c.rttMs)}, c.what);
  expectResult(echoResultOf(1, entry(IP_GENERAL_FAILURE, none, 0).bytes, 0), {echoKind::otherError},
               "a status without an ICMP reason");
  // Nothing stored: the last error says why.
  const replyBuffer stale = entry(IP_SUCCESS, router, 5);
  const struct {
    const char* what;
    DWORD lastError;
    echoKind kind;
  } unanswered[] = {
      {"timed out", IP_REQ_TIMED_OUT, echoKind::noAnswer},
      {"another failure", IP_GENERAL_FAILURE, echoKind::sendFailed},
      {"a system error", ERROR_INVALID_PARAMETER, echoKind::sendFailed},
  };
  for (const auto& c : unanswered) expectResult(echoResultOf(0, stale.bytes, c.lastError), {c.kind}, c.what);
}

namespace {

// ICMPV6_ECHO_REPLY as the system lays it out, written byte by byte: the SDK packs IPV6_ADDRESS_EX
// (port at 0, flow at 2, address at 6, scope at 22); the status at 28, the round trip at 32. Port,
// flow and scope are not zero, so an address read from anywhere else comes out wrong.
replyBuffer entry6(ULONG status, const char* address, ULONG rttMs) {
  replyBuffer b;
  const uint8_t port[2] = {0xAB, 0xCD}, flow[4] = {0x11, 0x22, 0x33, 0x44}, scope[4] = {0x55, 0x66, 0x77, 0x88};
  const ipAddr parsed = *ipaddr::parse(address);
  std::memcpy(b.bytes, port, 2);
  std::memcpy(b.bytes + 2, flow, 4);
  std::memcpy(b.bytes + 6, parsed.b.data(), 16);
  std::memcpy(b.bytes + 22, scope, 4);
  std::memcpy(b.bytes + 28, &status, 4);
  std::memcpy(b.bytes + 32, &rttMs, 4);
  return b;
}

}  // namespace

TEST(IcmpWin, Icmp6StatusesAndLayoutIntoTheProbesTerms) {
  using std::chrono::milliseconds;
  const ipAddr from = *ipaddr::parse("2001:db8:113::1");
  // Every status that comes with an answer, from one router after 3 ms.
  const struct {
    const char* what;
    ULONG status;
    echoKind kind;
    uint8_t code;
  } answered[] = {
      {"echo reply", IP_SUCCESS, echoKind::echoReply, 0},
      {"hop limit exceeded", IP_HOP_LIMIT_EXCEEDED, echoKind::timeExceeded, 0},
      {"time exceeded, not in transit", IP_TIME_EXCEEDED, echoKind::timeExceeded, 1},
      {"reassembly time exceeded", IP_REASSEMBLY_TIME_EXCEEDED, echoKind::timeExceeded, 1},
      {"no route", IP_DEST_NO_ROUTE, echoKind::unreachable, 0},
      {"prohibited", IP_DEST_PROHIBITED, echoKind::unreachable, 1},
      {"address unreachable", IP_DEST_ADDR_UNREACHABLE, echoKind::unreachable, 3},
      {"port unreachable", IP_DEST_PORT_UNREACHABLE, echoKind::unreachable, 4},
      {"packet too big", IP_PACKET_TOO_BIG, echoKind::otherError, 0},
      {"parameter problem", IP_PARAMETER_PROBLEM, echoKind::otherError, 0},
  };
  for (const auto& c : answered)
    expectResult(echo6ResultOf(1, entry6(c.status, "2001:db8:113::1", 3).bytes, 0),
                 {c.kind, from, c.code, milliseconds(3)}, c.what);
  expectResult(echo6ResultOf(1, entry6(IP_GENERAL_FAILURE, "::", 0).bytes, 0), {echoKind::otherError}, "no address");
  // Nothing stored: the last error says why.
  const replyBuffer stale = entry6(IP_SUCCESS, "2001:db8:113::1", 5);
  expectResult(echo6ResultOf(0, stale.bytes, IP_REQ_TIMED_OUT), {echoKind::noAnswer}, "timed out");
  expectResult(echo6ResultOf(0, stale.bytes, ERROR_CALL_NOT_IMPLEMENTED), {echoKind::sendFailed}, "not implemented");
}
