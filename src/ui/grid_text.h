// The texts of the results grid's cells and the plain text the Copy button puts on the clipboard.
#pragma once

#include <array>
#include <string>

#include "engine/records.h"
#include "report/texts.h"
#include "ui/grid_content.h"

// The grid shows the rows table's cells, uncut, with the hop's name right of its address. A hop that
// more than one address answered shows how many more after the address ("203.0.113.1 +1"): the row is
// still the TTL's, its figures over every answer, and the mark tells the reader to look at them apart
// (the timeline window lists them).
inline constexpr int kGridColumns = kRowCells + 1;
std::array<std::string, kGridColumns> gridCells(const rowData& r);
// A grid line's cells: a family's heading row shows the family and its address (a run of both marks
// where each family's rows begin that way, and the columns keep their meaning), any other its hop's.
std::array<std::string, kGridColumns> gridCells(const gridLine& line);
class sharedState;

// Target line, rows table, loss explanation and verdict of the latest hand-over; for a run of both
// families each family's part under its heading and the comparison before the verdict.
std::string gridText(const std::string& lastHost, sharedState& s);
