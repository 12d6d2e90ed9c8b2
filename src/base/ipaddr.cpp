/*
 * Turns address texts into bytes and back, and answers questions about prefixes and ranges on
 * those bytes. parseRaw tries parse4 and then parse6; parse adds the step from an IPv4-mapped
 * result to plain IPv4, while parseCIDR stays with parseRaw so that the prefix length is counted
 * in the family as written. The other functions on ipAddr branch on its v4 flag and read four or
 * sixteen bytes accordingly. Nothing here keeps state between calls.
 */
#include "base/ipaddr.h"

namespace ipaddr {
namespace {

// Takes exactly four groups of one to three digits with single dots between them and nothing left
// over, so "1.2.3" and "1.2.3.4." both fail.
std::optional<std::array<uint8_t, 4>> parse4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  size_t pos = 0;
  for (int i = 0; i < 4; i++) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != '.') return std::nullopt;
      pos++;
    }
    size_t start = pos;
    // Reading stops after three digits, so v stays below 1000; a fourth digit then stands where a
    // dot or the end is expected and fails there.
    int v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) v = v * 10 + (s[pos++] - '0');
    size_t n = pos - start;
    // A lone "0" passes but "01" does not, since some readers take a leading zero as octal.
    if (n == 0 || v > 255 || (n > 1 && s[start] == '0')) return std::nullopt;
    out[i] = static_cast<uint8_t>(v);
  }
  if (pos != s.size()) return std::nullopt;
  return out;
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the groups from the left and notes in ellipsis where "::" stood; the zeros it stands for
// are put in at the end, once the number of groups after it is known.
std::optional<std::array<uint8_t, 16>> parse6(std::string_view s) {
  std::array<uint8_t, 16> out{};
  int n = 0;          // bytes written
  int ellipsis = -1;  // byte index of "::"
  size_t pos = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    pos = 2;
    if (pos == s.size()) return out;
  }
  while (pos < s.size()) {
    size_t start = pos;
    // Up to five digits are read so that a group that is too long is seen and refused, not split
    // after the fourth.
    int v = 0;
    while (pos < s.size() && hexVal(s[pos]) >= 0 && pos - start < 5) v = v * 16 + hexVal(s[pos++]);
    size_t digits = pos - start;
    if (digits == 0 || digits > 4) return std::nullopt;
    if (pos < s.size() && s[pos] == '.') {
      // Embedded IPv4 in the last 32 bits.
      if (n > 12) return std::nullopt;
      // Starts again at the group's first character, because its digits were read as hex above.
      // parse4 must use up the whole rest, so an IPv4 part can only come last.
      auto v4 = parse4(s.substr(start));
      if (!v4) return std::nullopt;
      for (int i = 0; i < 4; i++) out[n++] = (*v4)[i];
      pos = s.size();
      break;
    }
    // A group takes two bytes, so a ninth group, at n = 16, is refused before it writes past the
    // array.
    if (n > 14) return std::nullopt;
    out[n++] = static_cast<uint8_t>(v >> 8);
    out[n++] = static_cast<uint8_t>(v & 0xFF);
    if (pos == s.size()) break;
    if (s[pos] != ':') return std::nullopt;
    pos++;
    if (pos < s.size() && s[pos] == ':') {
      // With a second "::" it would be open how many zeros each one stands for.
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = n;
      pos++;
      if (pos == s.size()) break;
    } else if (pos == s.size()) {
      return std::nullopt;  // trailing single colon
    }
  }
  if (n < 16) {
    if (ellipsis < 0) return std::nullopt;
    // Moves the groups after "::" to the end, last byte first so that no byte is overwritten
    // before it is copied, then clears the gap. "2001:db8::1" has n = 6 and ellipsis = 4, so tail
    // is 2: bytes 4 and 5 go to 14 and 15, and bytes 4 to 13 become zero.
    int tail = n - ellipsis;
    for (int i = 0; i < tail; i++) out[15 - i] = out[n - 1 - i];
    for (int i = ellipsis; i < 16 - tail; i++) out[i] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return out;
}

bool isMapped(const std::array<uint8_t, 16>& b) {
  for (int i = 0; i < 10; i++)
    if (b[i] != 0) return false;
  return b[10] == 0xFF && b[11] == 0xFF;
}

}  // namespace

std::optional<ipAddr> parseRaw(std::string_view s) {
  ipAddr a;
  if (auto v4 = parse4(s)) {
    a.v4 = true;
    // The bytes from b[4] on keep their zeros, which matters because comparison looks at all
    // sixteen.
    for (int i = 0; i < 4; i++) a.b[i] = (*v4)[i];
    return a;
  }
  if (s.find(':') == std::string_view::npos) return std::nullopt;
  auto v6 = parse6(s);  // a "%zone" never parses: '%' is no hex digit
  if (!v6) return std::nullopt;
  a.b = *v6;
  return a;
}

std::optional<ipAddr> parse(std::string_view s) {
  auto a = parseRaw(s);
  if (a && !a->v4 && isMapped(a->b)) {
    ipAddr m;
    m.v4 = true;
    for (int i = 0; i < 4; i++) m.b[i] = a->b[12 + i];
    return m;
  }
  return a;
}

std::optional<ipNet> parseCIDR(std::string_view s) {
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto a = parseRaw(s.substr(0, slash));
  if (!a) return std::nullopt;
  std::string_view bits = s.substr(slash + 1);
  // Three digits are enough for 128 and keep n from overflowing.
  if (bits.empty() || bits.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : bits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (bits.size() > 1 && bits[0] == '0') return std::nullopt;
  int maxBits = a->v4 ? 32 : 128;
  if (n > maxBits) return std::nullopt;
  ipNet net;
  net.addr = *a;
  net.bits = n;
  for (int i = 0; i < maxBits / 8; i++) {
    int keep = n - i * 8;
    uint8_t mask = keep >= 8 ? 0xFF : keep <= 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - keep));
    net.addr.b[i] &= mask;
  }
  return net;
}

std::string shownForm(const std::string& text) {
  const auto a = parse(text);
  return a && !a->v4 ? format(*a) : text;
}

std::string format(const ipAddr& a) {
  if (a.v4)
    return std::to_string(a.b[0]) + "." + std::to_string(a.b[1]) + "." + std::to_string(a.b[2]) + "." +
           std::to_string(a.b[3]);
  // RFC 5952: lower-case hex without leading zeros, the longest run of two or more zero groups
  // (the first of equal runs) as "::".
  uint16_t g[8];
  for (int i = 0; i < 8; i++) g[i] = static_cast<uint16_t>(a.b[2 * i] << 8 | a.b[2 * i + 1]);
  // Starting at length 1 rules out a single zero group, and the strict comparison below keeps the
  // first of equal runs.
  int bestAt = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && g[j] == 0) j++;
    if (j - i > bestLen) bestAt = i, bestLen = j - i;
    i = j > i ? j : i + 1;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; i++) {
    if (i == bestAt) {
      out += "::";
      // The loop's own i++ makes the last step: a run of 4 from group 2 sets i to 5, and the next
      // round starts at 6.
      i += bestLen - 1;
      continue;
    }
    // After "::" the separator is already there, and the first group needs none.
    if (!out.empty() && out.back() != ':') out += ':';
    bool lead = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = g[i] >> shift & 0xF;
      // The last digit is kept even when it is 0, so a zero group outside the "::" prints as "0".
      if (lead && d == 0 && shift > 0) continue;
      lead = false;
      out += hex[d];
    }
  }
  return out;
}

bool isUnspecified(const ipAddr& a) {
  for (uint8_t x : a.b)
    if (x != 0) return false;
  return true;
}

std::string reversedLabels(const ipAddr& a) {
  if (a.v4)
    return std::to_string(a.b[3]) + "." + std::to_string(a.b[2]) + "." + std::to_string(a.b[1]) + "." +
           std::to_string(a.b[0]);
  static const char* hex = "0123456789abcdef";
  std::string name;
  for (int i = 15; i >= 0; i--) {
    if (!name.empty()) name += '.';
    // The low nibble goes first because the whole address is read backwards: a byte 0x2B gives
    // "b.2".
    name += hex[a.b[i] & 15];
    name += '.';
    name += hex[a.b[i] >> 4];
  }
  return name;
}

std::string reverseName(const ipAddr& a) {
  return reversedLabels(a) + (a.v4 ? ".in-addr.arpa" : ".ip6.arpa");
}

bool isMulticast(const ipAddr& a) {
  return a.v4 ? (a.b[0] & 0xF0) == 0xE0 : a.b[0] == 0xFF;
}

bool isBroadcast(const ipAddr& a) {
  return a.v4 && a.b[0] == 255 && a.b[1] == 255 && a.b[2] == 255 && a.b[3] == 255;
}

bool isLinkLocal6(const ipAddr& a) {
  // The mask keeps the top two bits of the second byte, so fe80 to febf match.
  return !a.v4 && a.b[0] == 0xFE && (a.b[1] & 0xC0) == 0x80;
}

ipAddr v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  ipAddr r;
  r.v4 = true;
  r.b[0] = a, r.b[1] = b, r.b[2] = c, r.b[3] = d;
  return r;
}

bool contains(const ipNet& net, const ipAddr& a) {
  if (net.addr.v4 != a.v4) return false;
  for (int i = 0; i < (a.v4 ? 4 : 16); i++) {
    int keep = net.bits - i * 8;
    // What follows is host part only. With a length of 0 the loop ends at once, and every address
    // of the family matches.
    if (keep <= 0) break;
    uint8_t mask = keep >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - keep));
    // The prefix's byte is compared unmasked, so a net filled in by hand needs its host bits
    // cleared, as parseCIDR does.
    if ((a.b[i] & mask) != net.addr.b[i]) return false;
  }
  return true;
}

}  // namespace ipaddr

uint32_t ipToDWORD(const uint8_t* b, size_t len) {
  const uint8_t* v4 = nullptr;
  if (len == 4) {
    v4 = b;
  } else if (len == 16) {
    for (int i = 0; i < 10; i++)
      if (b[i] != 0) return 0;
    if (b[10] != 0xFF || b[11] != 0xFF) return 0;
    v4 = b + 12;
  } else {
    return 0;
  }
  // Widened before the shift, so an octet above 127 does not run into the sign bit of an int.
  return uint32_t(v4[0]) | uint32_t(v4[1]) << 8 | uint32_t(v4[2]) << 16 | uint32_t(v4[3]) << 24;
}

std::string dwordToIP(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) +
         "." + std::to_string(v >> 24);
}

std::string segmentText(addressSegment s) {
  switch (s) {
    case addressSegment::lan:
      return "LAN";
    case addressSegment::cgnat:
      return "CGNAT";
    case addressSegment::publicNet:
      return "PUBLIC";
    case addressSegment::unknown:
      break;
  }
  return "?";
}

addressSegment classifyIP(const std::string& ip) {
  const auto a = ipaddr::parse(ip);
  return a ? classify(*a) : addressSegment::unknown;
}

addressSegment classify(const ipAddr& a) {
  if (!a.v4) {
    // Link-local (fe80::/10) and unique-local (fc00::/7) addresses stay inside the premises.
    if (ipaddr::isLinkLocal6(a)) return addressSegment::lan;
    if ((a.b[0] & 0xFE) == 0xFC) return addressSegment::lan;
    return addressSegment::publicNet;
  }
  int o1 = a.b[0], o2 = a.b[1];
  if (o1 == 10) return addressSegment::lan;
  if (o1 == 172 && o2 >= 16 && o2 <= 31) return addressSegment::lan;
  if (o1 == 192 && o2 == 168) return addressSegment::lan;
  if (o1 == 169 && o2 == 254) return addressSegment::lan;
  if (o1 == 100 && o2 >= 64 && o2 <= 127) return addressSegment::cgnat;
  return addressSegment::publicNet;
}
