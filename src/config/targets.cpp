#include "config/targets.h"

#include <algorithm>
#include <utility>

#include "base/ipaddr.h"
#include "base/text.h"
#include "platform/resolver.h"

void chooseAddresses(tinfo& t, const std::vector<std::string>& resolved, addressChoice choice) {
  std::vector<std::pair<std::string, ipAddr>> addresses;
  for (const auto& text : resolved)
    if (auto a = ipaddr::parse(text)) addresses.emplace_back(text, *a);
  // A name with IPv4 addresses is probed over IPv4 unless IPv6 is asked for; mapped ones count as IPv4.
  const bool anyV4 = std::ranges::any_of(addresses, [](const auto& a) { return a.second.v4; });
  const bool v6 = choice == addressChoice::v6Only || (choice == addressChoice::preferV4 && !anyV4);
  for (const auto& [text, a] : addresses) {
    if (a.v4 == v6) continue;
    // IPv6 as the texts show it, so a typed literal matches the hop that answers; IPv4 as written.
    const std::string ip = a.v4 ? text : ipaddr::format(a);
    t.ips.insert(ip);
    if (t.primary.empty()) t.primary = ip;
  }
}

std::vector<tinfo> parseTargets(const std::string& textIn, addressChoice choice) {
  std::vector<tinfo> out;
  for (const auto& piece : text::commaList(textIn)) {
    tinfo t;
    t.spec = piece;
    if (ipaddr::parse(piece)) {
      t.spec = ipaddr::shownForm(piece);
      chooseAddresses(t, {piece}, choice);
    } else if (auto addrs = platform::resolveHost(piece)) {
      chooseAddresses(t, *addrs, choice);
    }
    out.push_back(std::move(t));
  }
  return out;
}
