#include "ownership/asn.h"

#include "base/ipaddr.h"
#include "base/hand_off.h"
#include "base/text.h"
#include "build_defaults.h"
#include "platform/dns.h"

txtAnswer lookupWithin(const txtLookupFn& query, const std::string& name, std::chrono::nanoseconds limit) {
  // The resolver has no limit of its own (and no way to cancel a query): the query runs on a
  // worker and a late answer is left behind.
  auto until =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
  lateAnswer<txtAnswer> got = callUntil<txtAnswer>([query, name] { return query(name); }, until);
  switch (got.end) {
    case callEnd::answered:
      return std::move(got.value);
    case callEnd::noWorker:
      return {{}, "dns: cannot start lookup"};
    case callEnd::late:
      break;
  }
  return {{}, "dns: timed out"};
}

txtAnswer lookupTXT(const std::string& name, std::chrono::nanoseconds limit) {
  const auto t0 = std::chrono::steady_clock::now();
  txtAnswer a = lookupWithin(platform::queryTXT, name, limit);
  if (!a.error.empty()) {
    // A failed lookup says what was asked, of whom, and how long it took: nothing else tells.
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::string servers;
    for (const auto& s : platform::dnsServers()) servers += (servers.empty() ? "" : ",") + s;
    a.error += " (" + name + " asked of " + (servers.empty() ? "no server" : servers) + ", after " +
               std::to_string(took.count()) + " ms)";
  }
  return a;
}

originFields parseOrigin(const std::string& textIn) {
  originFields f;
  // Outside text: nothing in it may start a line or turn the text around where it is shown.
  auto parts = text::split(text::printable(textIn), '|');
  if (parts.size() < 3) return f;
  f.cc = text::trim(parts[2]);
  auto words = text::fields(parts[0]);
  if (!words.empty()) f.asn = words[0];
  return f;
}

std::string parseASName(const std::string& textIn) {
  auto parts = text::split(text::printable(textIn), '|');
  if (parts.size() < 5) return "";
  std::string name = text::trim(parts[4]);
  size_t comma = name.rfind(',');
  if (comma != std::string::npos && comma > 0) name = text::trim(name.substr(0, comma));
  return text::trimRight(text::cutBytes(name, kASNameLimit));
}

std::string originName(const ipAddr& a) {
  return ipaddr::reversedLabels(a) + "." + (a.v4 ? buildDefaults::asnOriginZone : buildDefaults::asnOrigin6Zone);
}

asnTriple asnLookupWith(const ipAddr& a, const txtLookupFn& lookup) {
  asnTriple t;
  txtAnswer first = lookup(originName(a));
  if (!first.error.empty() || first.texts.empty()) return t;
  originFields f = parseOrigin(first.texts[0]);  // both empty when the answer is malformed
  t.cc = f.cc;
  if (f.asn.empty()) return t;
  t.asn = f.asn;
  txtAnswer second = lookup("AS" + t.asn + "." + buildDefaults::asnNameZone);
  if (second.error.empty() && !second.texts.empty()) t.name = parseASName(second.texts[0]);
  return t;
}

asnTriple asnLookup(const ipAddr& a) {
  return asnLookupWith(a, [](const std::string& name) { return lookupTXT(name); });
}

void enrichWith(std::vector<rowData>& hops, asnCacheMap& cache, bool noASN,
                const std::function<asnTriple(const ipAddr&)>& lookup) {
  if (noASN) return;
  for (auto& h : hops) {
    if (!h.addr || classify(*h.addr) == addressSegment::lan) continue;
    auto it = cache.find(*h.addr);
    if (it == cache.end()) it = cache.emplace(*h.addr, lookup(*h.addr)).first;
    h.asn = it->second.asn;
    h.asName = it->second.name;
    h.cc = it->second.cc;
  }
}

void enrich(std::vector<rowData>& hops, asnCacheMap& cache, bool noASN) {
  enrichWith(hops, cache, noASN, [](const ipAddr& a) { return asnLookup(a); });
}
