#include "collect/report_record.h"

#include "base/ipaddr.h"
#include "report/analysis.h"

namespace {

std::string addressOf(const rowData& r) {
  return r.addr ? ipaddr::format(*r.addr) : std::string();
}

// An address inside a customer's premises; none is no address at all.
bool privateAddress(const std::optional<ipAddr>& a) {
  return a && classify(*a) == addressSegment::lan;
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
  if (o.state == runState::lossy) {
    const rowData& hop = run.rows[static_cast<size_t>(o.at)];
    onsetRecord on;
    on.hop = hop.nr;
    on.address = addressOf(hop);
    on.asn = hop.asn;
    on.owner = hop.owner;
    on.loss = hop.loss;
    const rowData* clean = o.cleanBefore >= 0 ? &run.rows[static_cast<size_t>(o.cleanBefore)] : nullptr;
    if (clean) on.cleanAddress = addressOf(*clean);
    on.network = on.asn.empty() ? hop.owner : "AS" + on.asn;
    on.own = privateAddress(hop.addr);
    if (!on.own) {
      on.linkFrom = clean && privateAddress(clean->addr) ? kCustomerLan : on.cleanAddress;
      on.linkTo = on.address;
    }
    r.onset = std::move(on);
  }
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
