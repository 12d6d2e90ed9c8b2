// What the grid shows: the run's rows, or in a run of both families each family's rows under a
// heading row of their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"

struct gridSection {
  std::string family;   // "IPv4" or "IPv6"; empty: no heading row (a run of one family)
  std::string address;  // the family's probed address, shown on its heading row
  std::vector<rowData> rows;
};

// A grid's content as handed to the window: built fresh for each hand-over and never changed afterwards.
using gridContent = std::shared_ptr<const std::vector<gridSection>>;

// A grid line: a heading row, or a hop of a section.
struct gridLine {
  const gridSection* section = nullptr;
  const rowData* row = nullptr;  // none: the section's heading row
};
// The grid's lines in order.
std::vector<gridLine> gridLines(const std::vector<gridSection>& sections);

// Which section's hop a grid line shows; none for a heading row or a line past the end.
struct gridHop {
  size_t section = 0;
  int hop = 0;  // from 1
};
std::optional<gridHop> hopAtLine(const std::vector<gridSection>& sections, size_t line);
