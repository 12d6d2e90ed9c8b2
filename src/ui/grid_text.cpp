/*
 * Turns a hop or a heading row into the cell strings of the grid, and the latest hand-over into
 * the plain text for the clipboard. The cells build on rowCells, the copied text on rowsTable and
 * lossExplainRows.
 */
#include "ui/grid_text.h"

#include "report/both_texts.h"

#include "base/text.h"
#include "report/loss_explain.h"
#include "report/texts.h"
#include "ui/shared_state.h"

std::array<std::string, kGridColumns> gridCells(const rowData& r) {
  const auto cells = rowCells(r);
  std::array<std::string, kGridColumns> out;
  out[0] = cells[0];
  out[1] = cells[1];
  if (r.responders.size() > 1) out[1] += " +" + std::to_string(r.responders.size() - 1);
  out[2] = r.name;
  // Column 2 holds the name, so from there on a report cell moves one column right: cells[2] goes
  // to out[3].
  for (int i = 2; i < kRowCells; i++) out[i + 1] = cells[i];
  return out;
}

std::array<std::string, kGridColumns> gridCells(const gridLine& line) {
  if (line.row) return gridCells(*line.row);
  std::array<std::string, kGridColumns> out;
  out[0] = line.section->family;
  out[1] = line.section->address;
  return out;
}

std::string gridText(const std::string& lastHost, sharedState& s) {
  const auto [grid, verdict] = s.latest();
  // One section without family or rows stands in when nothing was handed over, so the loop below
  // still writes its table and loss part once. Otherwise sections refers into the vector that the
  // local grid pointer keeps alive.
  static const std::vector<gridSection> none(1);
  const auto& sections = grid && !grid->empty() ? *grid : none;
  std::string out;
  if (!lastHost.empty()) out += "Host: " + lastHost + "\n";
  // Each family of a run of both under its heading line, a blank line between them.
  for (size_t i = 0; i < sections.size(); i++) {
    const gridSection& section = sections[i];
    if (i > 0) out += "\n";
    if (!section.family.empty())
      out += section.family + (section.address.empty() ? "" : text::kDash + section.address) + "\n";
    out += rowsTable(section.rows);
    out += "\nLoss analysis (per hop):\n" + lossExplainRows(section.rows) + "\n";
  }
  // A run of both families: the comparison in full before its verdict line.
  if (const std::string compared = s.comparison(); !compared.empty())
    out += std::string("\n") + kComparedHeading + "\n" + compared;
  if (!verdict.empty()) out += "\n" + verdict + "\n";
  return out;
}
