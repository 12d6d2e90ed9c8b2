// The record a finished run hands to the path analysis, which fills verdict and detail.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/records.h"

struct analysisResult {
  std::string targetSpec;
  std::set<std::string> targetIPs;
  bool reached = false;
  std::vector<hopStat> hops;
  std::string verdict;
  std::string detail;
  // The verdict key of the operator's own network (its name in upper case), for the advice.
  std::string homeKey;
  // The hop the analysis measured to (the destination, or the last hop that answered) and the hop where
  // the loss or added latency it reports begins; 0 when there is none.
  int64_t endTTL = 0;
  int64_t onsetTTL = 0;
};

// "KEY — detail", as the verdict line, the assessment and the report show it.
inline std::string verdictLine(const analysisResult& r) {
  return r.verdict + text::kDash + r.detail;
}
