/*
 * Folds probe results into running sums and extremes per TTL, then derives loss, averages and
 * jitter when rows are built. Position i in the run list stands for TTL i + 1, so silent hops in
 * the middle keep their place.
 */
#include "engine/records.h"

#include <algorithm>
#include <cmath>

void recordProbe(hopRun& r, const std::optional<ipAddr>& addr, double rttMs, bool success) {
  r.sent++;
  if (!success) return;
  r.recv++;
  const double t = rttMs;
  if (addr && !ipaddr::isUnspecified(*addr)) {
    r.addr = addr;
    auto it = std::find_if(r.responders.begin(), r.responders.end(),
                           [&](const responderRun& x) { return x.addr == *addr; });
    // With the list full, a new address gets no entry, but its reply still counts in the hop's
    // totals below.
    if (it == r.responders.end() && r.responders.size() < kMaxResponders)
      it = r.responders.insert(r.responders.end(), responderRun{*addr, 0, t, t, 0});
    if (it != r.responders.end()) {
      it->recv++;
      it->best = std::min(it->best, t);
      it->worst = std::max(it->worst, t);
      it->sum += t;
    }
  }
  // recv is already raised, so 1 marks the first reply, which must replace the initial 0.
  if (r.recv == 1 || t < r.best) r.best = t;
  if (t > r.worst) r.worst = t;
  r.sum += t;
  r.last = t;
  // Lost probes leave prev alone: replies of 20, 26 and 23 ms add 6 and 3, giving a jitter of 9 /
  // 2 = 4.5.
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
    if (runs[i].recv > 0 || runs[i].addr) n = i + 1;
  // When no hop answered, all records are kept.
  return n == 0 ? runs.size() : n;
}

std::vector<rowData> buildRowsFromRun(const std::vector<hopRun>& runs) {
  std::vector<rowData> rows;
  size_t n = usefulLen(runs);
  rows.reserve(n);
  for (size_t i = 0; i < n; i++) {
    const hopRun& r = runs[i];
    rowData row;
    row.nr = static_cast<int64_t>(i + 1);
    row.addr = r.addr;
    row.sent = r.sent;
    row.recv = r.recv;
    // Division first, as the reports have always computed it.
    row.loss = r.sent > 0 ? static_cast<double>(r.sent - r.recv) / static_cast<double>(r.sent) * 100 : 0;
    if (r.recv > 0) {
      row.best = r.best;
      row.worst = r.worst;
      row.last = r.last;
      row.avg = r.sum / static_cast<double>(r.recv);
      row.hasR = true;
      row.jit = r.jitCount > 0 ? r.jitSum / static_cast<double>(r.jitCount) : 0;
    }
    // An entry is created together with its first reply, so x.recv is at least 1 here.
    for (const responderRun& x : r.responders)
      row.responders.push_back({x.addr, "", x.recv, x.best, x.sum / static_cast<double>(x.recv), x.worst});
    rows.push_back(std::move(row));
  }
  return rows;
}

addressSegment segmentOf(const rowData& r) {
  return r.addr ? classify(*r.addr) : addressSegment::unknown;
}
