/*
 * Works out a request's client address and scheme from forwarding headers, which count only when
 * the caller passes trustedPeer as true, the answer isTrustedProxy gives for the peer.
 */
#include "collect/trusted_proxy.h"

#include <algorithm>

#include "base/text.h"

namespace {

// The last element of a comma-separated list, trimmed.
std::string lastOf(std::string_view list) {
  // A trailing comma yields an empty last element, not the one before it.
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
  // Exactly one colon means an IPv4 address with a port; two or more belong to a bare IPv6
  // address, which must be parsed whole.
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos && s.find(':', colon + 1) == std::string_view::npos)
    return ipaddr::parse(s.substr(0, colon));
  return ipaddr::parse(s);
}

}  // namespace

bool isTrustedProxy(const ipAddr& peer, const std::vector<ipAddr>& trusted) {
  return std::find(trusted.begin(), trusted.end(), peer) != trusted.end();
}

ipAddr clientAddress(const ipAddr& peer, bool trustedPeer, std::string_view forwardedFor) {
  if (!trustedPeer) return peer;
  // An element that does not parse falls back to the peer, never to an address further left.
  return forwardedAddress(lastOf(forwardedFor)).value_or(peer);
}

bool forwardedHttps(bool trustedPeer, std::string_view forwardedProto) {
  return trustedPeer && text::asciiLower(lastOf(forwardedProto)) == "https";
}
