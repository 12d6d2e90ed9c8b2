#include "ownership/owners.h"

#include <map>
#include <mutex>
#include <set>

#include "base/task.h"

namespace {

const char* const kPending = "…";

// What the pass needs of each row, worked out once: it runs after every probe.
struct hopFacts {
  addressSegment seg = addressSegment::unknown;  // of the host ("*" is unknown)
  bool home = false;
};

// A private hop behind the first public one belongs to the network of the nearest public hop before it.
std::string internalLabel(const std::vector<rowData>& rows, const std::vector<hopFacts>& facts, size_t i) {
  for (size_t j = i; j-- > 0;) {
    if (facts[j].seg != addressSegment::publicNet || facts[j].home) continue;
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
  std::map<std::string, std::string> ownerCache;
  std::set<std::string> ownerPending;

  std::string labelFor(const std::string& ip, const asnTriple& t) {
    if (book->markHomeASN(ip, t.asn)) return book->identity().homeName;
    if (t.name.empty()) return t.asn.empty() ? "(unknown)" : "AS" + t.asn;
    return t.asn.empty() ? t.name : t.name + " (AS" + t.asn + ")";
  }
};

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book)
    : ownerLabels(
          std::move(book), [](const std::string& ip) { return asnLookup(ip); },
          // Without a thread the address stays pending and shows "…"; nothing else breaks.
          [](std::function<void()> task) { startDetached(std::move(task)); }) {}

ownerLabels::ownerLabels(std::shared_ptr<addressBook> book, ownerLookupFn lookup, taskStarter start)
    : s_(std::make_shared<state>()) {
  s_->book = std::move(book);
  s_->lookup = std::move(lookup);
  s_->start = std::move(start);
}

std::string ownerLabels::ownerFor(const std::string& ip, bool noASN) const {
  if (ip.empty() || ip == "*") return "";
  const addressSegment seg = classifyIP(ip);
  if (seg == addressSegment::lan) return "LAN (private)";
  if (seg == addressSegment::cgnat) return "CGNAT / ISP";
  if (noASN) return "";
  {
    std::lock_guard<std::mutex> lock(s_->ownerMu);
    auto it = s_->ownerCache.find(ip);
    if (it != s_->ownerCache.end()) return it->second;
    if (s_->ownerPending.count(ip)) return kPending;
    s_->ownerPending.insert(ip);
  }
  s_->start([s = s_, ip] {
    // No lock is held during the query; markHomeASN takes learnedMu, released before ownerMu.
    std::string label = s->labelFor(ip, s->lookup(ip));
    std::lock_guard<std::mutex> lock(s->ownerMu);
    s->ownerCache[ip] = label;
    s->ownerPending.erase(ip);
  });
  return kPending;
}

void ownerLabels::labelOwners(std::vector<rowData>& rows, bool noASN) const {
  const addressBook& book = *s_->book;
  const auto& id = book.identity();
  const size_t none = rows.size();
  std::vector<hopFacts> facts(rows.size());
  size_t homeRow = none, firstPublic = none;
  for (size_t i = 0; i < rows.size(); i++) {
    facts[i] = {classifyIP(rows[i].host), book.ipInHome(rows[i].host)};
    if (homeRow == none && facts[i].home) homeRow = i;
    if (firstPublic == none && (facts[i].home || facts[i].seg == addressSegment::publicNet)) firstPublic = i;
  }
  for (size_t i = 0; i < rows.size(); i++) {
    const std::string& host = rows[i].host;
    bool priv = facts[i].seg == addressSegment::lan || book.ipInCGNAT(host);
    auto special = id.specialIPs.find(host);
    std::string& owner = rows[i].owner;
    if (special != id.specialIPs.end()) {
      owner = special->second;
    } else if (facts[i].home) {
      owner = id.homeName;
    } else if (firstPublic != none && i < firstPublic) {
      owner = "Client side";
    } else if (firstPublic != none && i > firstPublic) {
      if (priv && homeRow != none && homeRow <= i)
        owner = id.homeName;
      else if (priv)
        owner = internalLabel(rows, facts, i);
      else
        owner = ownerFor(host, noASN);
    } else {
      owner = priv ? "Client side" : ownerFor(host, noASN);
    }
  }
}
