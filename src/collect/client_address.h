// What the collector makes of a client's address: the source network a report came from, which the
// page counts beside the reporters, and the key of per-address limits.
#pragma once

#include <string>
#include <string_view>

// "203.0.113.0/24" for an IPv4 address, "2001:db8:7::/48" for an IPv6 one; an IPv4-mapped IPv6
// address (::ffff:203.0.113.9, as a dual-stack socket shows an IPv4 peer) counts as its IPv4 address.
// Empty when the text is no address.
std::string sourceNetwork(std::string_view address);

// An IPv4 address itself, the /48 of an IPv6 one: a home connection gets a /56 or a /48 and can take
// addresses from all of it, so a smaller prefix would be a new key at will.
// Empty when the text is no address.
std::string addressKey(std::string_view address);
