// Which side of the path each hop is on, by the operator's identity and the shape of the path: the one
// rule the owner labels and the path analysis both follow.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "base/ipaddr.h"
#include "ownership/classify.h"

enum class hopPlace {
  special,      // a configured special address (a partner's equipment)
  home,         // the operator's network: its prefixes, an address learned from its AS numbers, or a
                // private hop at or behind the operator's first hop
  client,       // before the first public (or home) hop: the customer's own side
  premises,     // a private hop on a path without a public hop
  ispInternal,  // a private hop behind the first public one, before the operator's network
  network,      // any other hop: a public address (its AS says whose), or none behind the first public hop
};

struct placedPath {
  std::vector<hopPlace> places;  // one per hop, in path order
  int edge = -1;                 // the first home or public hop with an address, or -1
  int home = -1;                 // the first home hop, or -1
};

// The hops' places; `alsoHome` holds addresses to take as the operator's beyond what the book knows.
placedPath placeHops(const std::vector<std::optional<ipAddr>>& addrs, const addressBook& book,
                     const std::set<ipAddr>& alsoHome = {});
// Private: a LAN address, or in the configured carrier-grade NAT prefixes.
bool isPrivateHop(const std::optional<ipAddr>& a, const addressBook& book);
