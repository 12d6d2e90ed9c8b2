#include "ownership/owners.h"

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

// The AS label of a public address; an address of the operator's AS numbers is learned as home.
std::string labelFor(addressBook& book, const ipAddr& a, const asnTriple& t) {
  if (book.markHomeASN(a, t.asn)) return book.identity().homeName;
  if (t.name.empty()) return t.asn.empty() ? "(unknown)" : "AS" + t.asn;
  return t.asn.empty() ? t.name : t.name + " (AS" + t.asn + ")";
}

}  // namespace

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book)
    : ownerLabels(
          std::move(book), [](const ipAddr& a) { return asnLookup(a); },
          // Without a thread the address stays pending and shows "…"; nothing else breaks.
          [](std::function<void()> task) { startDetached(std::move(task)); }) {}

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book, ownerLookupFn lookup, taskStarter start)
    : book_(book),
      // The book lives as long as the lookup tasks: they hold it. markHomeASN takes learnedMu, no other.
      labels_([book, lookup = std::move(lookup)](const ipAddr& a) { return labelFor(*book, a, lookup(a)); },
              std::move(start)) {}

std::string ownerLabels::ownerFor(const std::optional<ipAddr>& addr, bool noASN) const {
  if (!addr) return "";
  const addressSegment seg = classify(*addr);
  if (seg == addressSegment::lan) return "LAN (private)";
  if (seg == addressSegment::cgnat) return "CGNAT / ISP";
  if (noASN) return "";
  return labels_.get(*addr).value_or(kPending);
}

void ownerLabels::labelOwners(std::vector<rowData>& rows, bool noASN) const {
  const addressBook& book = *book_;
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
