#include "collect/report_record.h"

#include "base/ipaddr.h"
#include "ownership/places.h"
#include "report/analysis.h"

namespace {

std::string addressOf(const rowData& r) {
  return r.addr ? ipaddr::format(*r.addr) : std::string();
}

// The collector knows no operator's settings: a private hop is a LAN address (carrier-grade NAT's
// range counts as shared), and the hops are placed by the programs' rule from there.
const addressBook& noSettings() {
  static const addressBook book;
  return book;
}

// The nearest hop before `i` with a public address, or -1: the network a private hop behind the first
// public hop belongs to, as the owner labels name it ("… (internal)").
int publicBefore(const std::vector<rowData>& rows, int i) {
  for (int j = i - 1; j >= 0; j--)
    if (rows[static_cast<size_t>(j)].addr && classify(*rows[static_cast<size_t>(j)].addr) == addressSegment::publicNet)
      return j;
  return -1;
}

// A network's name: its AS number, else its owner label.
std::string networkOf(const rowData& r) {
  return r.asn.empty() ? r.owner : "AS" + r.asn;
}

// Where the program said the loss begins; an older program's document is decided by the same rule.
onsetFinding decidedOnset(const reportRun& run) {
  if (!run.lossOnset) return findLossOnset(run.rows);
  if (run.lossOnset->at >= 0) return {runState::lossy, run.lossOnset->at, run.lossOnset->cleanBefore};
  return {lastResponding(run.rows) < 0 ? runState::silent : runState::clean};
}

runRecord runOf(const reportRun& run) {
  runRecord r;
  r.family = run.family;
  r.started = run.startUtc;
  r.target = run.target;
  r.verdict = run.verdictKey;
  const onsetFinding o = decidedOnset(run);
  r.state = o.state;
  if (o.state != runState::lossy) return r;
  const auto& rows = run.rows;
  std::vector<std::optional<ipAddr>> addrs;
  addrs.reserve(rows.size());
  for (const auto& row : rows) addrs.push_back(row.addr);
  const placedPath path = placeHops(addrs, noSettings());
  // Only a private hop before the first public one is the customer's own; behind it, it is the ISP's.
  const auto customers = [&](int i) {
    return isPrivateHop(rows[static_cast<size_t>(i)].addr, noSettings()) &&
           path.places[static_cast<size_t>(i)] != hopPlace::ispInternal;
  };
  const rowData& hop = rows[static_cast<size_t>(o.at)];
  onsetRecord on;
  on.hop = hop.nr;
  on.address = addressOf(hop);
  on.asn = hop.asn;
  on.owner = hop.owner;
  on.loss = hop.loss;
  const rowData* clean = o.cleanBefore >= 0 ? &rows[static_cast<size_t>(o.cleanBefore)] : nullptr;
  if (clean) on.cleanAddress = addressOf(*clean);
  on.network = networkOf(hop);
  if (path.places[static_cast<size_t>(o.at)] == hopPlace::ispInternal) {
    if (const int around = publicBefore(rows, o.at); around >= 0) {
      const rowData& inside = rows[static_cast<size_t>(around)];
      on.asn = inside.asn;
      // A network without a name yet keeps the label the program gave the hop itself ("ISP internal").
      if (const std::string n = networkOf(inside); !n.empty() && n != "…") on.network = n;
    }
  }
  on.own = customers(o.at);
  if (!on.own) {
    on.linkFrom = clean && customers(o.cleanBefore) ? kCustomerLan : on.cleanAddress;
    on.linkTo = on.address;
  }
  r.onset = std::move(on);
  return r;
}

}  // namespace

reportRecord recordOf(const reportDoc& doc, std::string body) {
  reportRecord rec;
  rec.id = doc.id;
  rec.program = doc.program;
  rec.version = doc.version;
  rec.reporter = doc.reporter;
  rec.body = std::move(body);
  for (const auto& run : doc.runs) rec.runs.push_back(runOf(run));
  return rec;
}
