#include "config/targets.h"

#include "base/ipaddr.h"
#include "base/text.h"
#include "platform/resolver.h"

namespace {

// An IPv6 address as the texts show it (RFC 5952), so a typed literal matches the hop that answers;
// IPv4 addresses and the IPv4-mapped form stay as written.
std::string shownForm(const std::string& ip) {
  auto a = ipaddr::parse(ip);
  return a && !a->v4 ? ipaddr::format(*a) : ip;
}

}  // namespace

void chooseAddresses(tinfo& t, const std::vector<std::string>& resolved, addressChoice choice) {
  bool anyV4 = false;
  for (const auto& a : resolved) {
    auto parsed = ipaddr::parse(a);
    anyV4 = anyV4 || (parsed && parsed->v4);
  }
  // A name with IPv4 addresses is probed over IPv4 unless IPv6 is asked for; mapped ones count as IPv4.
  const bool v6 = choice == addressChoice::v6Only || (choice == addressChoice::preferV4 && !anyV4);
  for (const auto& a : resolved) {
    auto parsed = ipaddr::parse(a);
    if (!parsed || parsed->v4 == v6) continue;
    const std::string ip = shownForm(a);
    t.ips.insert(ip);
    if (t.primary.empty()) t.primary = ip;
  }
}

std::vector<tinfo> parseTargets(const std::string& textIn, addressChoice choice) {
  std::vector<tinfo> out;
  for (const auto& piece : text::commaList(textIn)) {
    tinfo t;
    t.spec = piece;
    if (ipaddr::parseRaw(piece)) {
      t.spec = shownForm(piece);  // an IPv6 literal is shown as every text shows addresses
      chooseAddresses(t, {piece}, choice);
    } else if (auto addrs = platform::resolveHost(piece)) {
      chooseAddresses(t, *addrs, choice);
    }
    out.push_back(std::move(t));
  }
  return out;
}
