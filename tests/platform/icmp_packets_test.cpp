#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "platform/icmp_packets.h"

namespace {

using bytes = std::vector<uint8_t>;

const ipAddr kUs = ipaddr::v4(192, 168, 77, 2);
const ipAddr kRouter = ipaddr::v4(203, 0, 113, 1);
const ipAddr kDest = ipaddr::v4(192, 0, 2, 10);
// What our request carried: an echo reply must echo exactly this.
const bytes kData = [] {
  bytes b(32, 0);
  for (size_t i = 0; i < 8; i++) b[i] = uint8_t(0xA5 + 7 * i);
  return b;
}();
const echoKey kKey{0x1234, 7, kDest, kData};

// An IPv4 packet; optionWords adds empty options to the header.
bytes ipv4(const ipAddr& src, const ipAddr& dst, uint8_t protocol, const bytes& payload, int optionWords = 0) {
  const size_t header = 20 + 4 * optionWords, len = header + payload.size();
  bytes b(len);
  b[0] = uint8_t(0x45 + optionWords);
  b[2] = uint8_t(len >> 8);
  b[3] = uint8_t(len);
  b[8] = 64;
  b[9] = protocol;
  std::memcpy(&b[12], src.b.data(), 4);
  std::memcpy(&b[16], dst.b.data(), 4);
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

// The data with one byte changed: what a stranger who guessed the id and sequence would send.
bytes otherData() {
  bytes b = kData;
  b[3] ^= 1;
  return b;
}

bytes request(uint16_t id = kKey.id, uint16_t seq = kKey.seq, const bytes& data = kData) {
  return icmp(8, 0, id, seq, data);
}
bytes sentRequest(const ipAddr& to = kDest, uint16_t id = kKey.id, uint16_t seq = kKey.seq, const bytes& data = kData) {
  return ipv4(kUs, to, 1, request(id, seq, data));
}
// What a forger who guessed the id and sequence but never saw the request quotes.
const bytes kZeroData(32, 0);
// An ICMP error from `from` quoting a packet, as a raw socket reads it.
bytes errorAbout(const ipAddr& from, uint8_t type, uint8_t code, const bytes& quoted) {
  return ipv4(from, kUs, 1, icmp(type, code, 0, 0, quoted));
}
bytes firstBytes(bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct expected {
  ipAddr from;
  echoKind kind;
  uint8_t code = 0;
  bool shortQuote = false;
};

void check(const std::optional<echoAnswer>& got, const std::optional<expected>& want, const char* what) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (!want) return;
  EXPECT_EQ(ipaddr::format(got->from), ipaddr::format(want->from)) << what;
  EXPECT_EQ(got->kind, want->kind) << what;
  EXPECT_EQ(got->code, want->code) << what;
  EXPECT_EQ(got->shortQuote, want->shortQuote) << what;
}

// What an error type and code say: a kind with the code kept, or nothing.
void expectKind(const std::optional<echoAnswer>& got, std::optional<echoKind> want, uint8_t type, uint8_t code) {
  ASSERT_EQ(got.has_value(), want.has_value()) << int(type) << "/" << int(code);
  if (!got) return;
  EXPECT_EQ(got->kind, *want) << int(type) << "/" << int(code);
  EXPECT_EQ(got->code, code);
}

constexpr echoKind kReply = echoKind::echoReply, kExceeded = echoKind::timeExceeded,
                   kUnreachable = echoKind::unreachable, kOther = echoKind::otherError;

// Linux's IP_RECVERR and IPV6_RECVERR record: sock_extended_err, then the offender's sockaddr_in
// (its address at +4) or sockaddr_in6 (at +8), as the offender's own family lays it out.
bytes errRecordOf(uint8_t origin, uint8_t type, uint8_t code, uint16_t family = 2, const ipAddr& offender = kRouter) {
  bytes b(offender.v4 ? 32 : 44, 0);
  b[4] = origin;
  b[5] = type;
  b[6] = code;
  std::memcpy(b.data() + 16, &family, 2);
  std::memcpy(b.data() + (offender.v4 ? 20 : 24), offender.b.data(), offender.v4 ? 4 : 16);
  return b;
}

}  // namespace

TEST(IcmpPackets, ErrorKinds) {
  struct {
    uint8_t type, code;
    std::optional<echoKind> want;
  } cases[] = {
      {3, 0, kUnreachable},
      {3, 4, kUnreachable},
      {3, 13, kUnreachable},   // net, fragmentation needed, filtered
      {3, 200, kUnreachable},  // any code, kept as it came
      {11, 0, kExceeded},
      {11, 1, kExceeded},  // TTL in transit, reassembly
      {12, 0, kOther},
      {4, 0, kOther},  // parameter problem, source quench
      {0, 0, {}},
      {5, 1, {}},
      {8, 0, {}},  // reply, redirect, request
  };
  for (const auto& c : cases) expectKind(icmpErrorKind(c.type, c.code), c.want, c.type, c.code);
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
  for (const auto& c : cases) EXPECT_EQ(echoRequest(echoKey{kKey.id, kKey.seq, kDest, c.data}), c.want);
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
      {"echo reply for us", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), expected{kDest, kReply}},
      {"echo reply behind IP options", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData), 2),
       expected{kDest, kReply}},
      {"echo reply from another address", ipv4(kRouter, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), none},
      {"echo reply with other data", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, otherData())), none},
      {"echo reply with the data cut short", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, firstBytes(kData, 31))),
       none},
      {"echo reply for another id", ipv4(kDest, kUs, 1, icmp(0, 0, 0x4321, kKey.seq, kData)), none},
      {"echo reply for another sequence", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, 8, kData)), none},
      {"our own request, seen on loopback", sentRequest(), none},
      {"time exceeded quoting us", errorAbout(kRouter, 11, 0, sentRequest()), expected{kRouter, kExceeded}},
      {"time exceeded quoting our first 8 bytes only", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 28)),
       expected{kRouter, kExceeded, 0, true}},
      {"time exceeded quoting part of the random value", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 31)),
       expected{kRouter, kExceeded, 0, true}},
      {"time exceeded quoting the random value and no more", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 36)),
       expected{kRouter, kExceeded}},
      {"time exceeded quoting our request with its data zeroed",
       errorAbout(kRouter, 11, 0, sentRequest(kDest, kKey.id, kKey.seq, kZeroData)), none},
      {"time exceeded quoting other data", errorAbout(kRouter, 11, 0, sentRequest(kDest, kKey.id, kKey.seq, otherData())),
       none},
      {"a forged unreachable from the destination", errorAbout(kDest, 3, 1, sentRequest(kDest, kKey.id, kKey.seq, kZeroData)),
       none},
      {"time exceeded quoting another id", errorAbout(kRouter, 11, 0, sentRequest(kDest, 0x4321)), none},
      {"time exceeded quoting another sequence", errorAbout(kRouter, 11, 0, sentRequest(kDest, kKey.id, 6)), none},
      {"time exceeded quoting a request elsewhere", errorAbout(kRouter, 11, 0, sentRequest(kRouter)), none},
      {"time exceeded quoting a UDP probe", errorAbout(kRouter, 11, 0, ipv4(kUs, kDest, 17, request())), none},
      {"time exceeded quoting less than 8 bytes", errorAbout(kRouter, 11, 0, firstBytes(sentRequest(), 27)), none},
      {"host unreachable quoting us", errorAbout(kRouter, 3, 1, sentRequest()), expected{kRouter, kUnreachable, 1}},
      {"port unreachable from the destination", errorAbout(kDest, 3, 3, sentRequest()),
       expected{kDest, kUnreachable, 3}},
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
      {"echo reply", ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), 60},  // with all its data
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
      {"echo reply for us", icmp(0, 0, kKey.id, kKey.seq, kData), expected{kDest, kReply}},
      {"echo reply without data", icmp(0, 0, kKey.id, kKey.seq), none},
      {"echo reply with other data", icmp(0, 0, kKey.id, kKey.seq, otherData()), none},
      {"echo reply with more data",
       icmp(0, 0, kKey.id, kKey.seq,
            [] {
              bytes b = kData;
              b.push_back(0);
              return b;
            }()),
       none},
      {"echo reply for another id", icmp(0, 0, 0x4321, kKey.seq, kData), none},
      {"a late reply to an earlier request", icmp(0, 0, kKey.id, kKey.seq - 1, kData), none},
      {"echo request", request(), none},
      {"header cut short", firstBytes(icmp(0, 0, kKey.id, kKey.seq), 7), none},
  };
  for (const auto& c : cases) check(parseDatagramAnswer(c.message, kDest, kKey), c.want, c.what);
  // The kernel hands a ping socket every echo reply to its id, whoever sent it.
  check(parseDatagramAnswer(icmp(0, 0, kKey.id, kKey.seq, kData), kRouter, kKey), std::nullopt,
        "echo reply from another address");
}

TEST(IcmpPackets, PingSocketErrorQueue) {
  const std::optional<expected> none;
  struct {
    const char* what;
    bytes record, quoted;
    ipAddr sentTo;
    std::optional<expected> want;
  } cases[] = {
      {"time exceeded about us", errRecordOf(2, 11, 0), request(), kDest, expected{kRouter, kExceeded}},
      {"only the 8 bytes every router quotes", errRecordOf(2, 11, 0), firstBytes(request(), 8), kDest,
       expected{kRouter, kExceeded, 0, true}},
      {"our request with its data zeroed", errRecordOf(2, 11, 0), request(kKey.id, kKey.seq, kZeroData), kDest, none},
      {"our request with other data", errRecordOf(2, 11, 0), request(kKey.id, kKey.seq, otherData()), kDest, none},
      {"a forged unreachable from the destination", errRecordOf(2, 3, 1, 2, kDest), request(kKey.id, kKey.seq, kZeroData),
       kDest, none},
      {"host unreachable about us", errRecordOf(2, 3, 1), request(), kDest, expected{kRouter, kUnreachable, 1}},
      {"fragmentation needed", errRecordOf(2, 3, 4, 2, kDest), request(), kDest, expected{kDest, kUnreachable, 4}},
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

namespace {

const ipAddr kDest6 = *ipaddr::parse("2001:db8:2::10");
const ipAddr kRouter6 = *ipaddr::parse("2001:db8:113::1");
const ipAddr kUs6 = *ipaddr::parse("fd00:77::2");
const echoKey kKey6{0x1234, 7, kDest6, kData};

// An IPv6 header carrying ICMPv6 from src to dst, then the payload.
bytes ipv6(const ipAddr& src, const ipAddr& dst, const bytes& payload, uint8_t next = 58) {
  bytes b(40 + payload.size());
  b[0] = 0x60;
  b[4] = uint8_t(payload.size() >> 8);
  b[5] = uint8_t(payload.size());
  b[6] = next;
  b[7] = 64;
  std::copy(src.b.begin(), src.b.end(), b.begin() + 8);
  std::copy(dst.b.begin(), dst.b.end(), b.begin() + 24);
  std::copy(payload.begin(), payload.end(), b.begin() + 40);
  return b;
}
bytes request6(uint16_t id = kKey6.id, uint16_t seq = kKey6.seq, const bytes& data = kData) {
  return icmp(128, 0, id, seq, data);
}
// An ICMPv6 error as a raw ICMPv6 socket reads it: no IPv6 header of its own; it quotes our packet.
bytes error6About(uint8_t type, uint8_t code, const bytes& quoted) {
  return icmp(type, code, 0, 0, quoted);
}
bytes errRecord6Of(uint8_t origin, uint8_t type, uint8_t code, uint16_t family = 10) {
  return errRecordOf(origin, type, code, family, kRouter6);
}

}  // namespace

TEST(IcmpPackets, Icmp6ErrorKinds) {
  struct {
    uint8_t type, code;
    std::optional<echoKind> want;
  } cases[] = {
      {1, 0, kUnreachable}, {1, 4, kUnreachable},                // no route, port unreachable
      {3, 0, kExceeded},    {3, 1, kExceeded},                   // hop limit, reassembly
      {2, 0, kOther},       {4, 1, kOther},                      // packet too big, parameter problem
      {129, 0, {}},         {128, 0, {}},         {135, 0, {}},  // echo reply and request, neighbour solicitation
      {11, 0, {}},                                               // ICMPv4's time exceeded means nothing here
  };
  for (const auto& c : cases) expectKind(icmp6ErrorKind(c.type, c.code), c.want, c.type, c.code);
  // An IPv6 request is type 128; its checksum is the kernel's to fill in.
  EXPECT_EQ(echoRequest(echoKey{0x1234, 7, kDest6, {}}), (bytes{128, 0, 0, 0, 0x12, 0x34, 0, 7}));
}

TEST(IcmpPackets, RawIcmp6Messages) {
  const std::optional<expected> none;
  bytes shortHeader = error6About(3, 0, ipv6(kUs6, kDest6, request6()));
  shortHeader.resize(8 + 39);
  struct {
    const char* what;
    bytes message;
    ipAddr from;
    std::optional<expected> want;
  } cases[] = {
      {"echo reply for us", icmp(129, 0, kKey6.id, kKey6.seq, kData), kDest6, expected{kDest6, kReply}},
      {"echo reply from another address", icmp(129, 0, kKey6.id, kKey6.seq, kData), kRouter6, none},
      {"echo reply with other data", icmp(129, 0, kKey6.id, kKey6.seq, otherData()), kDest6, none},
      {"a late echo reply", icmp(129, 0, kKey6.id, kKey6.seq - 1, kData), kDest6, none},
      {"an ICMPv4 echo reply's type", icmp(0, 0, kKey6.id, kKey6.seq, kData), kDest6, none},
      {"hop limit exceeded quoting us", error6About(3, 0, ipv6(kUs6, kDest6, request6())), kRouter6,
       expected{kRouter6, kExceeded}},
      // ICMPv6 quotes the whole request: a quote without the random value is no router's.
      {"quoting our first 8 bytes only", error6About(3, 0, ipv6(kUs6, kDest6, firstBytes(request6(), 8))), kRouter6,
       none},
      {"quoting our request with its data zeroed",
       error6About(3, 0, ipv6(kUs6, kDest6, request6(kKey6.id, kKey6.seq, kZeroData))), kDest6, none},
      {"quoting other data", error6About(1, 3, ipv6(kUs6, kDest6, request6(kKey6.id, kKey6.seq, otherData()))), kDest6,
       none},
      {"address unreachable from the destination", error6About(1, 3, ipv6(kUs6, kDest6, request6())), kDest6,
       expected{kDest6, kUnreachable, 3}},
      {"quoting a request to another destination", error6About(3, 0, ipv6(kUs6, kRouter6, request6())), kRouter6, none},
      {"quoting another sequence", error6About(3, 0, ipv6(kUs6, kDest6, request6(kKey6.id, 6))), kRouter6, none},
      {"quoting a UDP probe", error6About(3, 0, ipv6(kUs6, kDest6, request6(), 17)), kRouter6, none},
      {"quoted header cut short", shortHeader, kRouter6, none},
      {"empty", {}, kRouter6, none},
  };
  for (const auto& c : cases) check(parseRaw6Answer(c.message, c.from, kKey6), c.want, c.what);
  // The IPv4 parser takes no IPv6 key, and the IPv6 parser no IPv4 key.
  check(parseRawAnswer(ipv4(kDest, kUs, 1, icmp(0, 0, kKey.id, kKey.seq, kData)), kKey6), std::nullopt, "v4 for v6");
  check(parseRaw6Answer(icmp(129, 0, kKey.id, kKey.seq, kData), kDest, kKey), std::nullopt, "v6 for v4");
}

TEST(IcmpPackets, PingSocketIcmp6) {
  const std::optional<expected> none;
  check(parseDatagramAnswer(icmp(129, 0, kKey6.id, kKey6.seq, kData), kDest6, kKey6), expected{kDest6, kReply},
        "echo reply for us");
  check(parseDatagramAnswer(icmp(129, 0, kKey6.id, kKey6.seq, kData), kRouter6, kKey6), none, "from another address");
  struct {
    const char* what;
    bytes record, quoted;
    ipAddr sentTo;
    std::optional<expected> want;
  } cases[] = {
      {"hop limit exceeded about us", errRecord6Of(3, 3, 0), request6(), kDest6, expected{kRouter6, kExceeded}},
      {"no route", errRecord6Of(3, 1, 0), request6(), kDest6, expected{kRouter6, kUnreachable}},
      {"only the first 8 bytes", errRecord6Of(3, 3, 0), firstBytes(request6(), 8), kDest6, none},
      {"our request with its data zeroed", errRecord6Of(3, 3, 0), request6(kKey6.id, kKey6.seq, kZeroData), kDest6, none},
      {"about another sequence", errRecord6Of(3, 3, 0), request6(kKey6.id, 8), kDest6, none},
      {"about a request elsewhere", errRecord6Of(3, 3, 0), request6(), kRouter6, none},
      {"an ICMPv4 origin", errRecord6Of(2, 3, 0), request6(), kDest6, none},
      {"an IPv4 offender", errRecord6Of(3, 3, 0, 2), request6(), kDest6, none},
      {"record cut short", firstBytes(errRecord6Of(3, 3, 0), 43), request6(), kDest6, none},
  };
  for (const auto& c : cases) check(parseQueuedError(c.record, c.quoted, c.sentTo, kKey6), c.want, c.what);
}

TEST(IcmpPackets, EveryRequestOfARunCarriesOneChecksum) {
  // Random values and sequences as a run makes them: the checksum stays, the random value is kept and
  // still decides whether an answer is ours.
  std::mt19937_64 random(42);
  for (const bool v6 : {false, true}) {
    for (const uint16_t sum : {uint16_t(1), uint16_t(0x1234), uint16_t(0xFFFE)}) {
      std::optional<uint32_t> seen;
      for (uint32_t n = 0; n < 20000; n++) {
        bytes data(32, 0);
        const uint64_t guard = random();
        std::memcpy(data.data(), &guard, 8);
        const uint16_t seq = static_cast<uint16_t>(n * 7919);
        holdChecksum(data, v6, 0xBEEF, seq, sum);
        uint64_t kept;
        std::memcpy(&kept, data.data(), 8);
        ASSERT_EQ(kept, guard) << "the random value is left as it was";
        const bytes request = echoRequest(echoKey{0xBEEF, seq, v6 ? kDest6 : kDest, data});
        // IPv4 carries the checksum; IPv6's is the kernel's over the message and the addresses, so the
        // message's own sum is what must hold.
        uint32_t s = 0;
        for (size_t i = 0; i < request.size(); i += 2) s += uint32_t(request[i]) << 8 | request[i + 1];
        while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
        const uint32_t value = v6 ? s : uint32_t(request[2]) << 8 | request[3];
        if (!seen) seen = value;
        ASSERT_EQ(value, *seen) << (v6 ? "IPv6" : "IPv4") << " sequence " << seq;
        if (!v6) {
          ASSERT_EQ(s, 0xFFFFu) << "the IPv4 checksum is right for the request it sits in";
        }
      }
      EXPECT_EQ(*seen, v6 ? sum : uint16_t(~sum)) << (v6 ? "IPv6" : "IPv4");
    }
  }
  // A reply that echoes another random value is still refused.
  bytes data = kData;
  holdChecksum(data, false, kKey.id, kKey.seq, 0x1234);
  bytes forged = data;
  forged[0] ^= 1;
  const echoKey key{kKey.id, kKey.seq, kDest, data};
  check(parseDatagramAnswer(icmp(0, 0, kKey.id, kKey.seq, data), kDest, key), expected{kDest, kReply}, "ours");
  check(parseDatagramAnswer(icmp(0, 0, kKey.id, kKey.seq, forged), kDest, key), std::nullopt, "another random value");
}
