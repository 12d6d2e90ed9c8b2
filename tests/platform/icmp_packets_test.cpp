#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/probe.h"
#include "platform/icmp_packets.h"

namespace {

using bytes = std::vector<uint8_t>;

const uint32_t kUs = ipTextToDWORD("192.168.77.2");
const uint32_t kRouter = ipTextToDWORD("203.0.113.1");
const uint32_t kDest = ipTextToDWORD("192.0.2.10");
const echoKey kKey{0x1234, 7, kDest};

// An IPv4 packet; optionWords adds empty options to the header.
bytes ipv4(uint32_t src, uint32_t dst, uint8_t protocol, const bytes& payload, int optionWords = 0) {
  const size_t header = 20 + 4 * optionWords, len = header + payload.size();
  bytes b(len);
  b[0] = uint8_t(0x45 + optionWords);
  b[2] = uint8_t(len >> 8);
  b[3] = uint8_t(len);
  b[8] = 64;
  b[9] = protocol;
  std::memcpy(&b[12], &src, 4);
  std::memcpy(&b[16], &dst, 4);
  std::copy(payload.begin(), payload.end(), b.begin() + header);
  return b;
}

// An ICMP message; the parsers do not check the checksum, so it stays 0.
bytes icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, const bytes& rest = {}) {
  bytes b(8 + rest.size());
  b[0] = type;
  b[1] = code;
  b[4] = uint8_t(id >> 8);
  b[5] = uint8_t(id);
  b[6] = uint8_t(seq >> 8);
  b[7] = uint8_t(seq);
  std::copy(rest.begin(), rest.end(), b.begin() + 8);
  return b;
}

const bytes kData(32, 0xA5);

bytes request(uint16_t id = kKey.id, uint16_t seq = kKey.seq) {
  return icmp(8, 0, id, seq, kData);
}
bytes sentRequest(uint32_t to = kDest, uint16_t id = kKey.id, uint16_t seq = kKey.seq) {
  return ipv4(kUs, to, 1, request(id, seq));
}
// An ICMP error from `from` quoting a packet, as a raw socket reads it.
bytes errorAbout(uint32_t from, uint8_t type, uint8_t code, const bytes& quoted) {
  return ipv4(from, kUs, 1, icmp(type, code, 0, 0, quoted));
}
bytes firstBytes(bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct expected {
  uint32_t from, status;
  size_t dataSize;
};

void check(const std::optional<echoAnswer>& got, const std::optional<expected>& want, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (!want) return;
  EXPECT_EQ(dwordToIP(got->from), dwordToIP(want->from)) << what;
  EXPECT_EQ(got->status, want->status) << what;
  EXPECT_EQ(got->data.size(), want->dataSize) << what;
}

// Linux's IP_RECVERR record: sock_extended_err, then the offender's sockaddr_in.
bytes errRecordOf(uint8_t origin, uint8_t type, uint8_t code, uint16_t family = 2, uint32_t offender = kRouter) {
  bytes b(32, 0);
  b[4] = origin;
  b[5] = type;
  b[6] = code;
  std::memcpy(b.data() + 16, &family, 2);
  std::memcpy(b.data() + 20, &offender, 4);
  return b;
}

}  // namespace

TEST(IcmpPackets, ErrorStatusAsWindowsReportsIt) {
  struct {
    uint8_t type, code;
    std::optional<uint32_t> want;
  } cases[] = {
      {3, 0, 11002},   {3, 1, 11003},  {3, 2, 11004},  {3, 3, 11005}, {3, 4, 11009},  // net, host, protocol, port, DF
      {3, 5, 11012},   {3, 6, 11002},  {3, 13, 11003},  // source route, net unknown, filtered
      {3, 200, 11003},                                  // codes beyond the table: host
      {11, 0, 11013},  {11, 1, 11014},                  // TTL in transit, reassembly
      {12, 0, 11015},  {4, 0, 11016},                   // parameter problem, source quench
      {0, 0, {}},      {5, 1, {}},     {8, 0, {}},      // reply, redirect, request
  };
  for (const auto& c : cases) EXPECT_EQ(icmpErrorStatus(c.type, c.code), c.want) << int(c.type) << "/" << int(c.code);
}

TEST(IcmpPackets, EchoRequestBytesAndChecksum) {
  struct {
    bytes data;
    bytes want;
  } cases[] = {
      {{}, {8, 0, 0xE5, 0xC4, 0x12, 0x34, 0, 7}},
      {{0xAB}, {8, 0, 0x3A, 0xC4, 0x12, 0x34, 0, 7, 0xAB}},  // an odd byte counts as the high half of a word
      {{0xFF, 0xFF, 0xFF, 0xFF}, {8, 0, 0xE5, 0xC4, 0x12, 0x34, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}},  // carries fold back
  };
  for (const auto& c : cases) EXPECT_EQ(echoRequest(kKey, c.data), c.want);
}

TEST(IcmpPackets, RawSocketPackets) {
  const std::optional<expected> none;
  bytes badVersion = ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq));
  badVersion[0] = 0x65;
  bytes shortHeader = ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq));
  shortHeader[0] = 0x44;
  bytes longHeader = ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq));
  longHeader[0] = 0x4F;  // 60 bytes of header in a 28-byte packet
  struct {
    const char* what;
    bytes packet;
    std::optional<expected> want;
  } cases[] = {
      {"echo reply for us", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), expected{kDest, 0, 32}},
      {"echo reply behind IP options", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData), 2),
       expected{kDest, 0, 32}},
      {"echo reply for another id", ipv4(kDest, kUs, 1, icmp(0, 0, 0x4321, kKey.seq, kData)), none},
      {"echo reply for another sequence", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, 8, kData)), none},
      {"our own request, seen on loopback", sentRequest(), none},
      {"time exceeded quoting us", errorAbout(kRouter, 11, 0, sentRequest()), expected{kRouter, 11013, 0}},
      {"time exceeded quoting our first 8 bytes only", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 28)),
       expected{kRouter, 11013, 0}},
      {"time exceeded quoting another id", errorAbout(kRouter, 11, 0, sentRequest(kDest, 0x4321)), none},
      {"time exceeded quoting another sequence", errorAbout(kRouter, 11, 0, sentRequest(kDest, kKey.id, 6)), none},
      {"time exceeded quoting a request elsewhere", errorAbout(kRouter, 11, 0, sentRequest(kRouter)), none},
      {"time exceeded quoting a UDP probe", errorAbout(kRouter, 11, 0, ipv4(kUs, kDest, 17, request())), none},
      {"time exceeded quoting less than 8 bytes", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 27)), none},
      {"host unreachable quoting us", errorAbout(kRouter, 3, 1, sentRequest()), expected{kRouter, 11003, 0}},
      {"port unreachable from the destination", errorAbout(kDest, 3, 3, sentRequest()), expected{kDest, 11005, 0}},
      {"redirect quoting us", errorAbout(kRouter, 5, 1, sentRequest()), none},
      {"not ICMP", ipv4(kDest, kUs, 17, icmp(0, 0, kKey.id, kKey.seq)), none},
      {"IP version 6", badVersion, none},
      {"header length below 20", shortHeader, none},
      {"header length beyond the packet", longHeader, none},
      {"empty", {}, none},
  };
  for (const auto& c : cases) check(parseRawAnswer(c.packet, kKey), c.want, c.what);
}

TEST(IcmpPackets, RawPacketsCutShortNeverMatch) {
  // Every cut of a packet that ends before our id and sequence gives nothing, and reads nothing
  // beyond the cut (the sanitizer builds watch that).
  struct {
    const char* what;
    bytes packet;
    size_t needed;  // the shortest cut that still matches
  } cases[] = {
      {"echo reply", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), 28},
      {"time exceeded", errorAbout(kRouter, 11, 0, sentRequest()), 56},
  };
  for (const auto& c : cases) {
    for (size_t n = 0; n <= c.packet.size(); n++) {
      bytes cut(c.packet.begin(), c.packet.begin() + n);
      EXPECT_EQ(parseRawAnswer(cut, kKey).has_value(), n >= c.needed) << c.what << " cut to " << n;
    }
  }
}

TEST(IcmpPackets, PingSocketMessages) {
  const std::optional<expected> none;
  struct {
    const char* what;
    bytes message;
    std::optional<expected> want;
  } cases[] = {
      {"echo reply for us", icmp(0, 0, kKey.id, kKey.seq, kData), expected{kDest, 0, 32}},
      {"echo reply without data", icmp(0, 0, kKey.id, kKey.seq), expected{kDest, 0, 0}},
      {"echo reply for another id", icmp(0, 0, 0x4321, kKey.seq, kData), none},
      {"a late reply to an earlier request", icmp(0, 0, kKey.id, kKey.seq - 1, kData), none},
      {"echo request", request(), none},
      {"header cut short", firstBytes(icmp(0, 0, kKey.id, kKey.seq), 7), none},
  };
  for (const auto& c : cases) check(parseDatagramAnswer(c.message, kDest, kKey), c.want, c.what);
}

TEST(IcmpPackets, PingSocketErrorQueue) {
  const std::optional<expected> none;
  struct {
    const char* what;
    bytes record, quoted;
    uint32_t sentTo;
    std::optional<expected> want;
  } cases[] = {
      {"time exceeded about us", errRecordOf(2, 11, 0), request(), kDest, expected{kRouter, 11013, 0}},
      {"only the 8 bytes every router quotes", errRecordOf(2, 11, 0), firstBytes(request(), 8), kDest,
       expected{kRouter, 11013, 0}},
      {"host unreachable about us", errRecordOf(2, 3, 1), request(), kDest, expected{kRouter, 11003, 0}},
      {"fragmentation needed", errRecordOf(2, 3, 4, 2, kDest), request(), kDest, expected{kDest, 11009, 0}},
      {"about another sequence", errRecordOf(2, 11, 0), request(kKey.id, 8), kDest, none},
      {"about another id", errRecordOf(2, 11, 0), request(0x4321), kDest, none},
      {"about a request elsewhere", errRecordOf(2, 11, 0), request(), kRouter, none},
      {"a local error", errRecordOf(1, 0, 0), request(), kDest, none},
      {"an offender that is no IPv4 address", errRecordOf(2, 11, 0, 10), request(), kDest, none},
      {"redirect", errRecordOf(2, 5, 1), request(), kDest, none},
      {"record cut short", firstBytes(errRecordOf(2, 11, 0), 23), request(), kDest, none},
      {"quoted header cut short", errRecordOf(2, 11, 0), firstBytes(request(), 7), kDest, none},
  };
  for (const auto& c : cases) check(parseQueuedError(c.record, c.quoted, c.sentTo, kKey), c.want, c.what);
}
