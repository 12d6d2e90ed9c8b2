// The texts of the results grid's cells and the plain text the Copy button puts on the clipboard.
#pragma once

#include <array>
#include <string>

#include "engine/records.h"
#include "report/texts.h"

// The grid shows the rows table's cells, uncut.
inline constexpr int kGridColumns = kRowCells;
inline std::array<std::string, kGridColumns> gridCells(const rowData& r) {
  return rowCells(r);
}
class sharedState;

// Target line, rows table, loss explanation and verdict of the latest hand-over.
std::string gridText(const std::string& lastHost, sharedState& s);
