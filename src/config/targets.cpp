/*
 * Turns target text into addresses a run can probe. The text is split at commas, and each piece is
 * either read as an address literal, without asking the resolver, or looked up as a name whose
 * answers are then filtered by family. Both paths apply the same check for addresses no probe can
 * go to. Both signal failure by leaving primary empty, with refusal set only when there is a
 * reason to show.
 */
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
  const bool v6 = choice == addressChoice::v6Only || (choice != addressChoice::v4Only && !anyV4);
  std::string refusal;
  for (const ipAddr& a : addresses) {
    if (a.v4 == v6) continue;
    if (auto why = unprobeable(a)) {
      if (refusal.empty()) refusal = "it stands for " + ipaddr::format(a) + ", " + *why;
      continue;
    }
    t.ips.insert(a);
    if (!t.primary) t.primary = a;
  }
  // A refused address matters only when no other one was usable.
  if (!t.primary) t.refusal = refusal;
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
    // Set before the unprobeable check, which refuses a link-local address whose zone is 0.
    a.zone = *index;
  }
  // A lone literal leaves nothing to prefer, so preferV4 and both accept either family; a mismatch
  // under v4Only or v6Only leaves primary and refusal empty.
  const bool wanted = choice == addressChoice::preferV4 || choice == addressChoice::both ||
                      (choice == addressChoice::v4Only) == a.v4;
  if (!wanted) return;
  if (auto why = unprobeable(a)) {
    t.refusal = *why;
    return;
  }
  t.primary = a;
  t.ips.insert(a);
}

// An address literal, and the zone written after it; nothing for a name.
std::optional<std::pair<ipAddr, std::string>> literalOf(const std::string& entry) {
  const size_t percent = entry.find('%');
  const auto a = ipaddr::parse(entry.substr(0, percent));
  if (!a || (percent != std::string::npos && a->v4)) return std::nullopt;
  return std::pair{*a, percent == std::string::npos ? std::string() : entry.substr(percent + 1)};
}

}  // namespace

bool needsLookup(const std::string& entry) {
  return !literalOf(entry);
}

tinfo parseTarget(const std::string& entry, addressChoice choice) {
  tinfo t;
  t.spec = entry;
  if (const auto literal = literalOf(entry)) {
    // IPv6 as every text shows it; IPv4 and the mapped form as typed.
    if (literal->second.empty()) t.spec = ipaddr::shownForm(entry);
    literalTarget(t, literal->first, literal->second, choice);
  } else if (auto addrs = platform::resolveHost(entry)) {
    chooseAddresses(t, *addrs, choice);
  }
  return t;
}

std::vector<std::string> targetEntries(const std::string& text) {
  return text::commaList(text);
}

std::vector<tinfo> parseTargets(const std::string& text, addressChoice choice) {
  std::vector<tinfo> out;
  for (const auto& entry : targetEntries(text)) out.push_back(parseTarget(entry, choice));
  return out;
}
