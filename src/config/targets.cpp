#include "config/targets.h"

#include "base/ipaddr.h"
#include "base/text.h"
#include "platform/resolver.h"

std::vector<tinfo> parseTargets(const std::string& textIn) {
  std::vector<tinfo> out;
  for (const auto& piece : text::commaList(textIn)) {
    tinfo t;
    t.spec = piece;
    if (ipaddr::parseRaw(piece)) {
      t.ips.insert(piece);
      t.primary = piece;
    } else if (auto addrs = platform::resolveHost(piece)) {
      for (const auto& a : *addrs) {
        auto parsed = ipaddr::parse(a);
        if (!parsed || !parsed->v4) continue;  // IPv6 answers are skipped; mapped ones count as IPv4
        t.ips.insert(a);
        if (t.primary.empty()) t.primary = a;
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}
