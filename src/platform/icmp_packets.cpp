#include "platform/icmp_packets.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kSourceQuench = 4;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParamProblem = 12;
constexpr uint8_t kProtocolIcmp = 1;
constexpr size_t kIcmpHeader = 8;
// ICMPv6 (RFC 4443).
constexpr uint8_t kDestUnreachable6 = 1;
constexpr uint8_t kPacketTooBig6 = 2;
constexpr uint8_t kTimeExceeded6 = 3;
constexpr uint8_t kParamProblem6 = 4;
constexpr uint8_t kEchoRequest6 = 128;
constexpr uint8_t kEchoReply6 = 129;
constexpr uint8_t kNextHeaderIcmp6 = 58;
constexpr size_t kIpv6Header = 40;

using bytes = std::span<const uint8_t>;

uint16_t be16(bytes b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

ipAddr addressAt(bytes b, size_t at) {
  return ipaddr::v4(b[at], b[at + 1], b[at + 2], b[at + 3]);
}

ipAddr address6At(bytes b, size_t at) {
  ipAddr a;
  std::copy(b.begin() + at, b.begin() + at + 16, a.b.begin());
  return a;
}

struct ipv4Header {
  size_t length;
  ipAddr source, destination;
};

// An IPv4 header carrying ICMP, with the whole header inside the bytes.
std::optional<ipv4Header> icmpOverIpv4(bytes b) {
  if (b.size() < 20 || b[0] >> 4 != 4 || b[9] != kProtocolIcmp) return {};
  const size_t length = size_t(b[0] & 0x0F) * 4;
  if (length < 20 || length > b.size()) return {};
  return ipv4Header{length, addressAt(b, 12), addressAt(b, 16)};
}

// One of our echo requests as an error quotes it: our id and sequence in its first eight bytes (the
// part every router quotes), then our data as far as the quote goes. Nothing when it is not ours, or
// when an ICMPv6 quote (which holds the whole request) or an IPv4 one long enough leaves out the random
// value; false when an IPv4 quote was too short to hold it, true when the value was there.
std::optional<bool> quotesOurRequest(bytes icmp, const echoKey& key) {
  const bool v4 = key.destination.v4;
  const uint8_t request = v4 ? kEchoRequest : kEchoRequest6;
  if (icmp.size() < kIcmpHeader || icmp[0] != request || icmp[1] != 0 || be16(icmp, 4) != key.id ||
      be16(icmp, 6) != key.seq)
    return std::nullopt;
  const bytes data = icmp.subspan(kIcmpHeader, std::min(icmp.size() - kIcmpHeader, key.data.size()));
  if (!std::equal(data.begin(), data.end(), key.data.begin())) return std::nullopt;
  if (data.size() >= kGuardSize) return true;
  if (v4) return false;
  return std::nullopt;
}

std::optional<echoAnswer> ourEchoReply(bytes icmp, const ipAddr& from, const echoKey& key) {
  const uint8_t reply = key.destination.v4 ? kEchoReply : kEchoReply6;
  if (icmp.size() < kIcmpHeader || icmp[0] != reply || icmp[1] != 0) return {};
  if (be16(icmp, 4) != key.id || be16(icmp, 6) != key.seq || from != key.destination) return {};
  const bytes data = icmp.subspan(kIcmpHeader);
  if (!std::equal(data.begin(), data.end(), key.data.begin(), key.data.end())) return {};
  return echoAnswer{echoKind::echoReply, 0, from};
}

}  // namespace

std::optional<echoAnswer> icmpErrorKind(uint8_t type, uint8_t code) {
  switch (type) {
    case kDestUnreachable:
      return echoAnswer{echoKind::unreachable, code, {}};
    case kTimeExceeded:
      return echoAnswer{echoKind::timeExceeded, code, {}};
    case kParamProblem:
    case kSourceQuench:
      return echoAnswer{echoKind::otherError, code, {}};
    default:
      return {};
  }
}

std::optional<echoAnswer> icmp6ErrorKind(uint8_t type, uint8_t code) {
  switch (type) {
    case kDestUnreachable6:
      return echoAnswer{echoKind::unreachable, code, {}};
    case kTimeExceeded6:
      return echoAnswer{echoKind::timeExceeded, code, {}};
    case kPacketTooBig6:
    case kParamProblem6:
      return echoAnswer{echoKind::otherError, code, {}};
    default:
      return {};
  }
}

namespace {

// One's complement addition of 16-bit words.
uint16_t onesAdd(uint32_t a, uint32_t b) {
  uint32_t s = a + b;
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<uint16_t>(s);
}

}  // namespace

void holdChecksum(std::span<uint8_t> data, bool v6, uint16_t id, uint16_t seq, uint16_t sum) {
  if (data.size() < kFlowFixAt + 2) return;
  data[kFlowFixAt] = data[kFlowFixAt + 1] = 0;
  uint16_t partial = onesAdd(uint16_t((v6 ? kEchoRequest6 : kEchoRequest) << 8), id);
  partial = onesAdd(partial, seq);
  for (size_t i = 0; i < data.size(); i += 2)
    partial = onesAdd(partial, uint32_t(data[i]) << 8 | (i + 1 < data.size() ? data[i + 1] : 0));
  // partial + fix = sum, so fix = sum - partial: in one's complement, sum plus partial's complement.
  const uint16_t fix = onesAdd(sum, static_cast<uint16_t>(~partial));
  data[kFlowFixAt] = static_cast<uint8_t>(fix >> 8);
  data[kFlowFixAt + 1] = static_cast<uint8_t>(fix);
}

std::vector<uint8_t> echoRequest(const echoKey& key) {
  std::vector<uint8_t> p(kIcmpHeader + key.data.size());
  p[0] = key.destination.v4 ? kEchoRequest : kEchoRequest6;
  p[4] = static_cast<uint8_t>(key.id >> 8);
  p[5] = static_cast<uint8_t>(key.id);
  p[6] = static_cast<uint8_t>(key.seq >> 8);
  p[7] = static_cast<uint8_t>(key.seq);
  std::copy(key.data.begin(), key.data.end(), p.begin() + kIcmpHeader);
  if (!key.destination.v4) return p;
  // RFC 1071: the one's complement of the one's complement sum of the 16-bit words.
  uint32_t sum = 0;
  for (size_t i = 0; i < p.size(); i += 2) sum += uint32_t(p[i]) << 8 | (i + 1 < p.size() ? p[i + 1] : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  p[2] = static_cast<uint8_t>(~sum >> 8);
  p[3] = static_cast<uint8_t>(~sum);
  return p;
}

namespace {

std::optional<echoAnswer> errorKind(bool v4, uint8_t type, uint8_t code) {
  return v4 ? icmpErrorKind(type, code) : icmp6ErrorKind(type, code);
}

// The IP header an error quotes, of the key's family and carrying ICMP (ours carry no IPv6 extension
// headers): its length and where the request went.
struct quotedHeader {
  size_t length;
  ipAddr destination;
};
std::optional<quotedHeader> quotedHeaderOf(bytes b, bool v4) {
  if (v4) {
    auto ip = icmpOverIpv4(b);
    if (!ip) return {};
    return quotedHeader{ip->length, ip->destination};
  }
  if (b.size() < kIpv6Header || b[0] >> 4 != 6 || b[6] != kNextHeaderIcmp6) return {};
  return quotedHeader{kIpv6Header, address6At(b, 24)};
}

// An ICMP message of the key's family, sent by `from`: our echo reply, or an error that quotes our
// request's IP header and at least its first eight bytes.
std::optional<echoAnswer> answerTo(bytes icmp, const ipAddr& from, const echoKey& key) {
  const bool v4 = key.destination.v4;
  if (icmp.size() < kIcmpHeader) return {};
  if (icmp[0] == (v4 ? kEchoReply : kEchoReply6)) return ourEchoReply(icmp, from, key);
  auto answer = errorKind(v4, icmp[0], icmp[1]);
  if (!answer) return {};
  const bytes quoted = icmp.subspan(kIcmpHeader);
  const auto header = quotedHeaderOf(quoted, v4);
  if (!header || header->destination != key.destination) return {};
  const auto guarded = quotesOurRequest(quoted.subspan(header->length), key);
  if (!guarded) return {};
  answer->from = from;
  answer->shortQuote = !*guarded;
  return answer;
}

}  // namespace

std::optional<echoAnswer> parseRawAnswer(bytes packet, const echoKey& key) {
  auto ip = icmpOverIpv4(packet);
  if (!ip || !key.destination.v4) return {};
  return answerTo(packet.subspan(ip->length), ip->source, key);
}

std::optional<echoAnswer> parseRaw6Answer(bytes icmp, const ipAddr& from, const echoKey& key) {
  if (key.destination.v4) return {};
  return answerTo(icmp, from, key);
}

std::optional<echoAnswer> parseDatagramAnswer(bytes message, const ipAddr& from, const echoKey& key) {
  return ourEchoReply(message, from, key);
}

std::optional<echoAnswer> parseQueuedError(bytes record, bytes quoted, const ipAddr& sentTo, const echoKey& key) {
  const bool v4 = key.destination.v4;
  if (record.size() < (v4 ? errRecord::kSize : errRecord::kSize6)) return {};
  if (record[errRecord::kOrigin] != (v4 ? errRecord::kOriginIcmp : errRecord::kOriginIcmp6)) return {};
  uint16_t family;  // in host order
  std::memcpy(&family, record.data() + errRecord::kOffender, 2);
  if (family != (v4 ? errRecord::kFamilyInet : errRecord::kFamilyInet6)) return {};
  if (sentTo != key.destination) return {};
  const auto guarded = quotesOurRequest(quoted, key);
  if (!guarded) return {};
  auto answer = errorKind(v4, record[errRecord::kType], record[errRecord::kCode]);
  if (!answer) return {};
  answer->shortQuote = !*guarded;
  answer->from = v4 ? addressAt(record, errRecord::kOffender + errRecord::kAddress4)
                    : address6At(record, errRecord::kOffender + errRecord::kAddress6);
  return answer;
}
