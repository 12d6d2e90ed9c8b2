// The operator's identity lists: made once by buildConfig before any other task exists, then only
// read, without a lock (ownership/classify.h holds them with the addresses learned at run time).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ipaddr.h"

struct identityLists {
  std::vector<ipNet> homeNets;
  std::vector<ipNet> cgnatNets;
  std::set<std::string> homeASNs;
  std::map<ipAddr, std::string> specialIPs;  // address -> label
  std::string homeName = "our network";
};
