// Who a request comes from. The connection's peer, unless that peer is a reverse proxy the operator
// named (--trust-proxy): then the proxy says who its client was, as the right-most address of
// X-Forwarded-For (the one it appended itself; addresses further left are the client's own claims), and
// whether that client came over HTTPS (X-Forwarded-Proto). Rate limits, per-address caps and source
// networks use this address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipaddr.h"

bool isTrustedProxy(const ipAddr& peer, const std::vector<ipAddr>& trusted);
// `forwardedFor`: every X-Forwarded-For field of the request joined with commas, in order. The peer when
// it is no trusted proxy, or when the header names no address.
ipAddr clientAddress(const ipAddr& peer, bool trustedPeer, std::string_view forwardedFor);
// A trusted proxy's X-Forwarded-Proto (its right-most value) says https.
bool forwardedHttps(bool trustedPeer, std::string_view forwardedProto);
