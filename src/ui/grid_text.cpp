#include "ui/grid_text.h"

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
  for (int i = 2; i < kRowCells; i++) out[i + 1] = cells[i];
  return out;
}

std::string gridText(const std::string& lastHost, sharedState& s) {
  const auto [rows, verdict] = s.latest();
  static const std::vector<rowData> none;
  const auto& list = rows ? *rows : none;
  std::string out;
  if (!lastHost.empty()) out += "Host: " + lastHost + "\n";
  out += rowsTable(list);
  out += "\nLoss analysis (per hop):\n" + lossExplainRows(list) + "\n";
  if (!verdict.empty()) out += "\n" + verdict + "\n";
  return out;
}
