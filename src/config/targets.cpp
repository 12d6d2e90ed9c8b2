#include "config/targets.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "platform/interfaces.h"
#include "platform/resolver.h"

std::optional<std::string> unprobeable(const ipAddr& a) {
  if (ipaddr::isUnspecified(a)) return "the unspecified address";
  if (ipaddr::isMulticast(a)) return "a multicast address";
  if (ipaddr::isBroadcast(a)) return "the broadcast address";
  if (ipaddr::isLinkLocal6(a) && a.zone == 0)
    return "a link-local address, reachable only with its interface (such as fe80::1%eth0)";
  return std::nullopt;
}

void chooseAddresses(tinfo& t, const std::vector<std::string>& resolved, addressChoice choice) {
  std::vector<ipAddr> addresses;
  for (const auto& text : resolved)
    if (auto a = ipaddr::parse(text)) addresses.push_back(*a);
  // A name with IPv4 addresses is probed over IPv4 unless IPv6 is asked for; mapped ones count as IPv4.
  const bool anyV4 = std::ranges::any_of(addresses, [](const ipAddr& a) { return a.v4; });
  const bool v6 = choice == addressChoice::v6Only || (choice == addressChoice::preferV4 && !anyV4);
  std::string refusal;
  for (const ipAddr& a : addresses) {
    if (a.v4 == v6) continue;
    // As the hops show it (a mapped address as the IPv4 address it holds), so the destination is
    // found among them.
    const std::string ip = ipaddr::format(a);
    if (auto why = unprobeable(a)) {
      if (refusal.empty()) refusal = "it stands for " + ip + ", " + *why;
      continue;
    }
    t.ips.insert(ip);
    if (t.primary.empty()) t.primary = ip;
  }
  if (t.primary.empty()) t.refusal = refusal;
}

namespace {

// A literal address, with a zone when one is written after '%'.
void literalTarget(tinfo& t, const ipAddr& address, const std::string& zone, addressChoice choice) {
  ipAddr a = address;
  if (!zone.empty()) {
    const auto index = platform::interfaceIndex(zone);
    if (!index) {
      t.refusal = "no interface " + text::quote(zone) + " on this computer";
      return;
    }
    a.zone = *index;
  }
  const bool wanted = choice == addressChoice::preferV4 || (choice == addressChoice::v4Only) == a.v4;
  if (!wanted) return;
  if (auto why = unprobeable(a)) {
    t.refusal = *why;
    return;
  }
  t.primary = ipaddr::format(a);
  t.ips.insert(t.primary);
  t.zone = a.zone;
}

}  // namespace

std::vector<tinfo> parseTargets(const std::string& textIn, addressChoice choice) {
  std::vector<tinfo> out;
  for (const auto& piece : text::commaList(textIn)) {
    tinfo t;
    t.spec = piece;
    const size_t percent = piece.find('%');
    const std::string bare = piece.substr(0, percent);
    const auto literal = ipaddr::parse(bare);
    if (literal && (percent == std::string::npos || !literal->v4)) {
      // IPv6 as every text shows it; IPv4 and the mapped form as typed.
      if (percent == std::string::npos) t.spec = ipaddr::shownForm(piece);
      literalTarget(t, *literal, percent == std::string::npos ? "" : piece.substr(percent + 1), choice);
    } else if (auto addrs = platform::resolveHost(piece)) {
      chooseAddresses(t, *addrs, choice);
    }
    out.push_back(std::move(t));
  }
  return out;
}
