#include "engine/records.h"

#include <cmath>

void recordProbe(hopRun& r, const std::optional<ipAddr>& addr, double rttMs, bool success) {
  r.sent++;
  if (!success) return;
  r.recv++;
  if (addr && !ipaddr::isUnspecified(*addr)) r.ip = ipaddr::format(*addr);
  const double t = rttMs;
  if (r.recv == 1 || t < r.best) r.best = t;
  if (t > r.worst) r.worst = t;
  r.sum += t;
  r.last = t;
  if (r.hasPrev) {
    r.jitSum += std::fabs(t - r.prev);
    r.jitCount++;
  }
  r.prev = t;
  r.hasPrev = true;
}

size_t usefulLen(const std::vector<hopRun>& runs) {
  size_t n = 0;
  for (size_t i = 0; i < runs.size(); i++)
    if (runs[i].recv > 0 || !runs[i].ip.empty()) n = i + 1;
  return n == 0 ? runs.size() : n;
}

namespace {
double lossOf(const hopRun& r) {
  // Division first, as the reports have always computed it.
  return r.sent > 0 ? static_cast<double>(r.sent - r.recv) / static_cast<double>(r.sent) * 100 : 0;
}
}  // namespace

std::vector<rowData> buildRowsFromRun(const std::vector<hopRun>& runs) {
  std::vector<rowData> rows;
  size_t n = usefulLen(runs);
  rows.reserve(n);
  for (size_t i = 0; i < n; i++) {
    const hopRun& r = runs[i];
    rowData row;
    row.nr = static_cast<int64_t>(i + 1);
    row.host = r.ip.empty() ? "*" : r.ip;
    row.sent = r.sent;
    row.recv = r.recv;
    row.loss = lossOf(r);
    if (r.recv > 0) {
      row.best = r.best;
      row.worst = r.worst;
      row.last = r.last;
      row.avg = r.sum / static_cast<double>(r.recv);
      row.hasR = true;
      row.jit = r.jitCount > 0 ? r.jitSum / static_cast<double>(r.jitCount) : 0;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<hopStat> hopRunToStats(const std::vector<hopRun>& runs) {
  std::vector<hopStat> stats;
  size_t n = usefulLen(runs);
  stats.reserve(n);
  for (size_t i = 0; i < n; i++) {
    const hopRun& r = runs[i];
    hopStat s;
    s.ttl = static_cast<int64_t>(i + 1);
    s.ip = r.ip;
    s.sent = r.sent;
    s.recv = r.recv;
    s.loss = lossOf(r);
    if (r.recv > 0) {
      s.min = r.best;
      s.max = r.worst;
      s.avg = r.sum / static_cast<double>(r.recv);
    }
    s.segment = classifyIP(r.ip);
    stats.push_back(std::move(s));
  }
  return stats;
}
