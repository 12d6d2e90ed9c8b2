#include "ownership/owners.h"

#include <map>
#include <mutex>
#include <set>

#include "base/task.h"
#include "ownership/places.h"

namespace {

const char* const kPending = "…";

// A private hop behind the first public one belongs to the network of the nearest public hop before it
// that is not the operator's.
std::string internalLabel(const std::vector<rowData>& rows, const placedPath& path, size_t i) {
  for (size_t j = i; j-- > 0;) {
    if (path.places[j] == hopPlace::home || segmentOf(rows[j]) != addressSegment::publicNet) continue;
    const auto& o = rows[j].owner;
    if (o.empty() || o == kPending) return "ISP internal";
    return o + " (internal)";
  }
  return "ISP internal";
}

}  // namespace

struct ownerLabels::state {
  std::shared_ptr<addressBook> book;
  ownerLookupFn lookup;
  taskStarter start;
  std::mutex ownerMu;
  std::map<ipAddr, std::string> ownerCache;
  std::set<ipAddr> ownerPending;

  std::string labelFor(const ipAddr& a, const asnTriple& t) {
    if (book->markHomeASN(a, t.asn)) return book->identity().homeName;
    if (t.name.empty()) return t.asn.empty() ? "(unknown)" : "AS" + t.asn;
    return t.asn.empty() ? t.name : t.name + " (AS" + t.asn + ")";
  }
};

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book)
    : ownerLabels(
          std::move(book), [](const ipAddr& a) { return asnLookup(a); },
          // Without a thread the address stays pending and shows "…"; nothing else breaks.
          [](std::function<void()> task) { startDetached(std::move(task)); }) {}

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book, ownerLookupFn lookup, taskStarter start)
    : s_(std::make_shared<state>()) {
  s_->book = std::move(book);
  s_->lookup = std::move(lookup);
  s_->start = std::move(start);
}

std::string ownerLabels::ownerFor(const std::optional<ipAddr>& addr, bool noASN) const {
  if (!addr) return "";
  const ipAddr a = *addr;
  const addressSegment seg = classify(a);
  if (seg == addressSegment::lan) return "LAN (private)";
  if (seg == addressSegment::cgnat) return "CGNAT / ISP";
  if (noASN) return "";
  {
    std::lock_guard<std::mutex> lock(s_->ownerMu);
    auto it = s_->ownerCache.find(a);
    if (it != s_->ownerCache.end()) return it->second;
    if (s_->ownerPending.count(a)) return kPending;
    s_->ownerPending.insert(a);
  }
  s_->start([s = s_, a] {
    // No lock is held during the query; markHomeASN takes learnedMu, released before ownerMu.
    std::string label = s->labelFor(a, s->lookup(a));
    std::lock_guard<std::mutex> lock(s->ownerMu);
    s->ownerCache[a] = label;
    s->ownerPending.erase(a);
  });
  return kPending;
}

void ownerLabels::labelOwners(std::vector<rowData>& rows, bool noASN) const {
  const addressBook& book = *s_->book;
  const auto& id = book.identity();
  std::vector<std::optional<ipAddr>> addrs;
  addrs.reserve(rows.size());
  for (const auto& r : rows) addrs.push_back(r.addr);
  const placedPath path = placeHops(addrs, book);
  for (size_t i = 0; i < rows.size(); i++) {
    std::string& owner = rows[i].owner;
    switch (path.places[i]) {
      case hopPlace::special:
        owner = id.specialIPs.at(*rows[i].addr);
        break;
      case hopPlace::home:
        owner = id.homeName;
        break;
      case hopPlace::client:
      case hopPlace::premises:
        owner = "Client side";
        break;
      case hopPlace::ispInternal:
        owner = internalLabel(rows, path, i);
        break;
      case hopPlace::network:
        owner = ownerFor(rows[i].addr, noASN);
        break;
    }
  }
}
