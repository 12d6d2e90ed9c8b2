// The record a finished run hands to the path analysis, which fills verdict and detail.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/records.h"

struct analysisResult {
  std::string targetSpec;
  std::set<std::string> targetIPs;
  bool reached = false;
  std::vector<hopStat> hops;
  std::string verdict;
  std::string detail;
};
