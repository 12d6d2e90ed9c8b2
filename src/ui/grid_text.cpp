#include "ui/grid_text.h"

#include "report/loss_explain.h"
#include "report/texts.h"
#include "ui/shared_state.h"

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
