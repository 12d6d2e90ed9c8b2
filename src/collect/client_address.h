// What the collector makes of a client's address: the source network a report came from, which the
// page counts beside the reporters, and the key of per-address limits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ipaddr.h"

// "203.0.113.0/24" for an IPv4 address, "2001:db8:7::/48" for an IPv6 one; an IPv4-mapped IPv6
// address (::ffff:203.0.113.9, as a dual-stack socket shows an IPv4 peer) counts as its IPv4 address.
// Empty when the text is no address.
std::string sourceNetwork(const ipAddr& a);
std::string sourceNetwork(std::string_view address);

// An IPv4 address itself, the /48 of an IPv6 one: a home connection gets a /56 or a /48 and can take
// addresses from all of it, so a smaller prefix would be a new key at will.
// Empty when the text is no address.
std::string addressKey(const ipAddr& a);
std::string addressKey(std::string_view address);

// Who a request comes from. The connection's peer, unless that peer is a reverse proxy the operator
// named (--trust-proxy): then the proxy says who its client was, as the right-most address of
// X-Forwarded-For (the one it appended itself; addresses further left are the client's own claims), and
// whether that client came over HTTPS (X-Forwarded-Proto). Rate limits, per-address caps and source
// networks use this address.
bool isTrustedProxy(const ipAddr& peer, const std::vector<ipAddr>& trusted);
// `forwardedFor`: every X-Forwarded-For field of the request joined with commas, in order. The peer when
// it is no trusted proxy, or when the header names no address.
ipAddr clientAddress(const ipAddr& peer, bool trustedPeer, std::string_view forwardedFor);
// A trusted proxy's X-Forwarded-Proto (its right-most value) says https.
bool forwardedHttps(bool trustedPeer, std::string_view forwardedProto);
