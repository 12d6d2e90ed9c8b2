/*
 * Places each hop of a path in two passes. The first finds the home hops and the edge, the second
 * compares each hop's position with them, so the whole path is needed before any hop can be
 * placed.
 */
#include "ownership/places.h"

bool isPrivateHop(const std::optional<ipAddr>& a, const addressBook& book) {
  return a && (classify(*a) == addressSegment::lan || book.ipInCGNAT(*a));
}

placedPath placeHops(const std::vector<std::optional<ipAddr>>& addrs, const addressBook& book,
                     const std::set<ipAddr>& alsoHome) {
  placedPath p;
  const int n = static_cast<int>(addrs.size());
  std::vector<bool> home(addrs.size());
  for (int i = 0; i < n; i++) {
    const auto& a = addrs[i];
    home[i] = a && (book.ipInHome(*a) || alsoHome.count(*a));
    if (p.home < 0 && home[i]) p.home = i;
    if (p.edge < 0 && (home[i] || (a && classify(*a) == addressSegment::publicNet))) p.edge = i;
  }
  const auto& specials = book.identity().specialIPs;
  // What no test below claims stays network, such as a hop without an address behind the edge.
  p.places.resize(addrs.size(), hopPlace::network);
  for (int i = 0; i < n; i++) {
    const auto& a = addrs[i];
    const bool priv = isPrivateHop(a, book);
    hopPlace& place = p.places[i];
    // The order of the tests decides. For LAN, public, LAN, home, LAN, the edge is 1 and home is
    // 3, giving client, network, ispInternal, home, home.
    if (a && specials.count(*a))
      place = hopPlace::special;
    else if (home[i])
      place = hopPlace::home;
    else if (p.edge >= 0 && i < p.edge)
      place = hopPlace::client;
    else if (p.edge >= 0 && i > p.edge && priv)
      place = p.home >= 0 && i >= p.home ? hopPlace::home : hopPlace::ispInternal;
    else if (priv)
      place = hopPlace::premises;
  }
  return p;
}
