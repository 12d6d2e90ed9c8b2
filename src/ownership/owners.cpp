#include "ownership/owners.h"

#include <map>
#include <mutex>
#include <set>

#include "base/task.h"
#include "config/identity.h"
#include "ownership/classify.h"

namespace {

const char* const kPending = "…";

// Process-wide and never destroyed: lookup tasks may outlive the run, and the process.
struct ownerState {
  std::mutex ownerMu;
  std::map<std::string, std::string> ownerCache;
  std::set<std::string> ownerPending;
  ownerLookupFn lookup = [](const std::string& ip) { return asnLookup(ip); };
  // Without a thread the address stays pending and shows "…"; nothing else breaks.
  taskStarter start = [](std::function<void()> task) { startDetached(std::move(task)); };
};

ownerState& state() {
  static auto* s = new ownerState();
  return *s;
}

std::string labelFor(const std::string& ip, const asnTriple& t) {
  if (markHomeASN(ip, t.asn)) return identity().homeName;
  if (t.name.empty()) return t.asn.empty() ? "(unknown)" : "AS" + t.asn;
  return t.asn.empty() ? t.name : t.name + " (AS" + t.asn + ")";
}

void lookupTask(const std::string& ip) {
  auto& s = state();
  ownerLookupFn lookup;
  {
    std::lock_guard<std::mutex> lock(s.ownerMu);
    lookup = s.lookup;
  }
  // No lock is held during the query; markHomeASN takes learnedMu, released before ownerMu.
  std::string label = labelFor(ip, lookup(ip));
  std::lock_guard<std::mutex> lock(s.ownerMu);
  s.ownerCache[ip] = label;
  s.ownerPending.erase(ip);
}

// What the pass needs of each row, worked out once: it runs after every probe.
struct hopFacts {
  std::string seg;  // classifyIP of the host ("?" for "*")
  bool home = false;
};

// A private hop behind the first public one belongs to the network of the nearest public hop before it.
std::string internalLabel(const std::vector<rowData>& rows, const std::vector<hopFacts>& facts, size_t i) {
  for (size_t j = i; j-- > 0;) {
    if (facts[j].seg != "PUBLIC" || facts[j].home) continue;
    const auto& o = rows[j].owner;
    if (o.empty() || o == kPending) return "ISP internal";
    return o + " (internal)";
  }
  return "ISP internal";
}

}  // namespace

void setOwnerLookup(ownerLookupFn lookup, taskStarter start) {
  auto& s = state();
  std::lock_guard<std::mutex> lock(s.ownerMu);
  s.lookup = std::move(lookup);
  s.start = std::move(start);
}

std::string ownerFor(const std::string& ip, bool noASN) {
  if (ip.empty() || ip == "*") return "";
  std::string seg = classifyIP(ip);
  if (seg == "LAN") return "LAN (private)";
  if (seg == "CGNAT") return "CGNAT / ISP";
  if (noASN) return "";
  auto& s = state();
  taskStarter start;
  {
    std::lock_guard<std::mutex> lock(s.ownerMu);
    auto it = s.ownerCache.find(ip);
    if (it != s.ownerCache.end()) return it->second;
    if (s.ownerPending.count(ip)) return kPending;
    s.ownerPending.insert(ip);
    start = s.start;
  }
  start([ip] { lookupTask(ip); });
  return kPending;
}

void labelOwners(std::vector<rowData>& rows, bool noASN) {
  const auto& id = identity();
  const size_t none = rows.size();
  std::vector<hopFacts> facts(rows.size());
  size_t homeRow = none, firstPublic = none;
  for (size_t i = 0; i < rows.size(); i++) {
    facts[i] = {classifyIP(rows[i].host), ipInHome(rows[i].host)};
    if (homeRow == none && facts[i].home) homeRow = i;
    if (firstPublic == none && (facts[i].home || facts[i].seg == "PUBLIC")) firstPublic = i;
  }
  for (size_t i = 0; i < rows.size(); i++) {
    const std::string& host = rows[i].host;
    bool priv = facts[i].seg == "LAN" || ipInCGNAT(host);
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
