#include "collect/report_record.h"

#include "base/ipaddr.h"

namespace {

std::string addressOf(const rowData& r) {
  return r.addr ? ipaddr::format(*r.addr) : std::string();
}

bool privateAddress(const std::string& address) {
  return classifyIP(address) == addressSegment::lan;
}

runRecord runOf(const reportRun& run) {
  runRecord r;
  r.family = run.family;
  r.started = run.startUtc;
  r.target = run.target;
  r.verdict = run.verdictKey;
  const onsetFinding o = findLossOnset(run.rows);
  r.state = o.state;
  if (o.state == runState::lossy) {
    const rowData& hop = run.rows[static_cast<size_t>(o.at)];
    onsetRecord on;
    on.hop = hop.nr;
    on.address = addressOf(hop);
    on.asn = run.asns[static_cast<size_t>(o.at)];
    on.owner = hop.owner;
    on.loss = hop.loss;
    if (o.cleanBefore >= 0) on.cleanAddress = addressOf(run.rows[static_cast<size_t>(o.cleanBefore)]);
    on.network = on.asn.empty() ? hop.owner : "AS" + on.asn;
    on.own = privateAddress(on.address);
    if (!on.own) {
      on.linkFrom = privateAddress(on.cleanAddress) ? kCustomerLan : on.cleanAddress;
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
