/*
 * Files a path as silent, clean or lossy; lossOnset is asked only once some hop has responded,
 * because it takes the last responding row as its end.
 */
#include "collect/onset.h"

#include "report/analysis.h"

onsetFinding findLossOnset(const std::vector<rowData>& rows) {
  const int last = lastResponding(rows);
  if (last < 0) return {};
  const lossOnsetHops o = lossOnset(rows, last);
  if (o.at < 0) return {runState::clean};
  return {runState::lossy, o.at, o.cleanBefore};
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
