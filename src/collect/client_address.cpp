#include "collect/client_address.h"

#include <algorithm>

#include "base/text.h"

namespace {

// The address with every bit past the first `bits` cleared, written with the prefix length.
std::string prefix(ipAddr a, int bits) {
  const int size = a.v4 ? 32 : 128;
  for (int i = bits; i < size; i++) a.b[static_cast<size_t>(i / 8)] &= static_cast<uint8_t>(~(0x80 >> (i % 8)));
  return ipaddr::format(a) + "/" + std::to_string(bits);
}

// A peer's text: a link-local one comes with its zone ("fe80::1%eth0"), which is no part of the
// network, and some write IPv6 in brackets.
std::optional<ipAddr> peerAddress(std::string_view text) {
  text = text.substr(0, text.find('%'));
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  return ipaddr::parse(text);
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

std::string sourceNetwork(const ipAddr& a) {
  return prefix(a, a.v4 ? 24 : 48);
}

std::string addressKey(const ipAddr& a) {
  return prefix(a, a.v4 ? 32 : 48);
}

std::string sourceNetwork(std::string_view address) {
  const auto a = peerAddress(address);
  return a ? sourceNetwork(*a) : std::string();
}

std::string addressKey(std::string_view address) {
  const auto a = peerAddress(address);
  return a ? addressKey(*a) : std::string();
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
