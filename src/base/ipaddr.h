// IP address texts and CIDR prefixes: parsing and prefix membership.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ipAddr {
  bool v4 = false;              // an IPv4 address, also when written in IPv4-mapped IPv6 form
  std::array<uint8_t, 16> b{};  // v4: octets in b[0..3], the rest zero; v6: all sixteen bytes
  // The interface (its index) a link-local IPv6 destination is reached through; 0 for none. Not part of
  // the address's identity: the answers that come back name the address alone.
  uint32_t zone = 0;

  bool operator==(const ipAddr& o) const { return v4 == o.v4 && b == o.b; }
  std::strong_ordering operator<=>(const ipAddr& o) const {
    if (auto c = v4 <=> o.v4; c != 0) return c;
    return b <=> o.b;
  }
};

struct ipNet {
  ipAddr addr;  // the network address (host bits cleared)
  int bits = 0;
};

namespace ipaddr {

// Dotted-decimal IPv4 (no leading zeros) or standard IPv6 text; a zone suffix ("%eth0") is no address.
std::optional<ipAddr> parse(std::string_view s);
// Like parse, but keeps an IPv4-mapped IPv6 text as IPv6 (for prefixes, which compare by family as written).
std::optional<ipAddr> parseRaw(std::string_view s);
// The address as text: dotted decimal for IPv4, the canonical short form (RFC 5952) for IPv6.
std::string format(const ipAddr& a);
// An address text as the texts show it, so one written otherwise matches a hop: an IPv6 address in
// its short form; IPv4 (the IPv4-mapped form included) and anything that is no address as written.
std::string shownForm(const std::string& text);
// The labels of a reverse lookup, the last first and without a zone: an IPv4 address's four octets
// ("1.113.0.203"), an IPv6 address's 32 nibbles ("1.0.0.0. … .2").
std::string reversedLabels(const ipAddr& a);
// The name a PTR query asks for: the reversed labels under in-addr.arpa or ip6.arpa.
std::string reverseName(const ipAddr& a);
// 0.0.0.0 or ::, which no node answers from.
bool isUnspecified(const ipAddr& a);
// 224.0.0.0/4 or ff00::/8.
bool isMulticast(const ipAddr& a);
// 255.255.255.255.
bool isBroadcast(const ipAddr& a);
// fe80::/10: reachable only through the interface it is on.
bool isLinkLocal6(const ipAddr& a);
ipAddr v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// "address/bits" in CIDR notation, IPv4 or IPv6.
std::optional<ipNet> parseCIDR(std::string_view s);
// An IPv4 address only matches IPv4 prefixes and an IPv6 address only IPv6 prefixes.
bool contains(const ipNet& net, const ipAddr& a);

}  // namespace ipaddr

// The 32-bit address value of the Windows ICMP functions: the octets in network order in memory, so
// read as a little-endian number the first octet is the lowest byte (8.8.4.4 is 0x04040808).
// ipToDWORD takes 4 bytes, or 16 bytes of IPv4-mapped IPv6; anything else gives 0.
uint32_t ipToDWORD(const uint8_t* bytes, size_t len);
std::string dwordToIP(uint32_t v);

// The segment of an address by the fixed private and shared ranges: for IPv6, link-local and
// unique-local addresses are LAN and every other one public.
enum class addressSegment { lan, cgnat, publicNet, unknown };
// "LAN", "CGNAT", "PUBLIC" or "?".
std::string segmentText(addressSegment s);
addressSegment classify(const ipAddr& a);
// Unknown for an empty text or one that is no address.
addressSegment classifyIP(const std::string& ip);
