#include "collect/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"

namespace {

// An address as 16 bytes, an IPv4 one as its IPv4-mapped form; false when the text is none.
bool parse(std::string_view text, std::array<unsigned char, 16>& out, bool& v4) {
  // A link-local peer comes with its zone ("fe80::1%eth0"); the zone is no part of the network.
  std::string s(text.substr(0, text.find('%')));
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    out = {};
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &a4, 4);
    v4 = true;
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) != 1) return false;
  std::memcpy(out.data(), &a6, 16);
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  v4 = std::memcmp(out.data(), mapped, sizeof mapped) == 0;
  return true;
}

// The first `bits` of the address (IPv4 bits when v4), written with the prefix length.
std::string prefix(std::array<unsigned char, 16> a, bool v4, int bits) {
  const int from = (v4 ? 96 : 0) + bits;
  for (int i = from; i < 128; i++) a[static_cast<size_t>(i / 8)] &= static_cast<unsigned char>(~(0x80 >> (i % 8)));
  char buf[INET6_ADDRSTRLEN] = {};
  if (v4)
    inet_ntop(AF_INET, a.data() + 12, buf, sizeof buf);
  else
    inet_ntop(AF_INET6, a.data(), buf, sizeof buf);
  return std::string(buf) + "/" + std::to_string(bits);
}


// The last element of a comma-separated list, trimmed.
std::string lastOf(std::string_view list) {
  const size_t comma = list.rfind(',');
  return text::trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

// "192.0.2.7", "2001:db8::7", and as some proxies write them "[2001:db8::7]", "[2001:db8::7]:443",
// "192.0.2.7:443".
std::optional<ipAddr> forwardedAddress(std::string_view s) {
  if (!s.empty() && s.front() == '[') {
    const size_t close = s.find(']');
    return close == std::string_view::npos ? std::nullopt : ipaddr::parse(s.substr(1, close - 1));
  }
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos && s.find(':', colon + 1) == std::string_view::npos)
    return ipaddr::parse(s.substr(0, colon));
  return ipaddr::parse(s);
}

}  // namespace

std::string sourceNetwork(std::string_view address) {
  std::array<unsigned char, 16> a{};
  bool v4 = false;
  if (!parse(address, a, v4)) return {};
  return prefix(a, v4, v4 ? 24 : 48);
}

std::string addressKey(std::string_view address) {
  std::array<unsigned char, 16> a{};
  bool v4 = false;
  if (!parse(address, a, v4)) return {};
  return prefix(a, v4, v4 ? 32 : 48);
}

bool isTrustedProxy(const ipAddr& peer, const std::vector<ipAddr>& trusted) {
  return std::find(trusted.begin(), trusted.end(), peer) != trusted.end();
}

ipAddr clientAddress(const ipAddr& peer, bool trustedPeer, std::string_view forwardedFor) {
  if (!trustedPeer) return peer;
  return forwardedAddress(lastOf(forwardedFor)).value_or(peer);
}

bool forwardedHttps(bool trustedPeer, std::string_view forwardedProto) {
  return trustedPeer && text::asciiLower(lastOf(forwardedProto)) == "https";
}
