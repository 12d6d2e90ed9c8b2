#include "collect/onset.h"

#include "report/analysis.h"

namespace {

bool clean(const rowData& r) {
  return r.recv > 0 && !isLossy(r.recv, r.loss);
}

}  // namespace

onsetFinding findLossOnset(const std::vector<rowData>& rows) {
  const int last = lastResponding(rows);
  if (last < 0) return {};
  if (clean(rows[static_cast<size_t>(last)])) return {runState::clean};
  onsetFinding o{runState::lossy, last};
  for (int i = last - 1; i >= 0; i--) {
    const rowData& r = rows[static_cast<size_t>(i)];
    if (clean(r)) {
      o.cleanBefore = i;
      break;
    }
    if (r.recv > 0) o.at = i;
  }
  return o;
}

const char* stateText(runState s) {
  switch (s) {
    case runState::clean:
      return "clean";
    case runState::lossy:
      return "lossy";
    case runState::silent:
      break;
  }
  return "silent";
}
