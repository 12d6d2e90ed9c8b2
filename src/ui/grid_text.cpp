#include "ui/grid_text.h"

#include "base/numfmt.h"
#include "report/loss_explain.h"
#include "report/texts.h"
#include "ui/shared_state.h"

std::array<std::string, kGridColumns> gridCells(const rowData& r) {
  auto time = [&](double v) { return r.hasR ? ms(v) : std::string("-"); };
  return {std::to_string(r.nr),
          r.host,
          r.owner,
          numfmt::fixed(r.loss, 1),
          std::to_string(r.sent),
          std::to_string(r.recv),
          time(r.best),
          time(r.avg),
          time(r.worst),
          time(r.last),
          r.hasR ? numfmt::fixed(r.jit, 1) : std::string("-")};
}

std::string gridText(const std::string& lastHost) {
  rowList rows;
  std::string verdict;
  {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.uiMu);
    rows = s.pendingRows;
    verdict = s.pendingVerdict;
  }
  static const std::vector<rowData> none;
  const auto& list = rows ? *rows : none;
  std::string out;
  if (!lastHost.empty()) out += "Host: " + lastHost + "\n";
  out += rowsTable(list);
  out += "\nLoss analysis (per hop):\n" + lossExplainRows(list) + "\n";
  if (!verdict.empty()) out += "\n" + verdict + "\n";
  return out;
}
