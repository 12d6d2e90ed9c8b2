// Which hop the timeline window shows, taken from the run's rows as the grid last got them.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"

struct timelineSubject {
  int hop = 0;  // from 1
  std::string address;
  std::string owner;
  int comparisonHop = 0;  // drawn faint behind; 0 for none
};

// The hop's address ("*" for none) and owner from the rows; the path's last hop, the destination once
// it answers, is the comparison behind any other.
timelineSubject subjectOf(const std::vector<rowData>& rows, int hop);
