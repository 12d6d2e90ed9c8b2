// Which hop the timeline window shows, taken from the run's rows as the grid last got them.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"

struct timelineSubject {
  int hop = 0;  // from 1
  std::string address;
  std::string name;  // the address's host name; empty for none
  std::string owner;
  // Where more than one address answered the hop: each with its own counts, a line each.
  std::vector<std::string> responders;
  int comparisonHop = 0;  // drawn faint behind; 0 for none

  bool operator==(const timelineSubject&) const = default;
};

// The hop's address ("*" for none), name, owner and responders from the rows; the path's last hop, the
// destination once it answers, is the comparison behind any other.
timelineSubject subjectOf(const std::vector<rowData>& rows, int hop);
// The window's caption: "Hop 7 timeline — 203.0.113.1", the name after it in parentheses.
std::string captionOf(const timelineSubject& s);
