#include "ui/apply_ui.h"

#include "ui/shared_state.h"

void applyUI(uiView& view, windowState& ws, sharedState& s) {
  std::string status, verdict;
  bool statusChanged, verdictChanged, rowsChanged, runDone;
  rowList rows;
  {
    // Everything in one locked step: a run's last status, rows, verdict and end marker arrive together.
    std::lock_guard<std::mutex> lock(s.uiMu);
    statusChanged = s.statusChanged;
    if (statusChanged) status = s.pendingStatus;
    s.statusChanged = false;
    verdictChanged = s.verdictChanged;
    if (verdictChanged) verdict = s.pendingVerdict;
    s.verdictChanged = false;
    rowsChanged = s.rowsChanged;
    if (rowsChanged) {
      rows = s.pendingRows;
      s.rowsChanged = false;
    }
    runDone = s.runDone;
  }
  if (statusChanged) view.setStatus(status);
  bool updateChecked, stopAllowed;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    updateChecked = s.updateChecked;
    stopAllowed = s.stopAllowed;
  }
  if (ws.running == 1 && stopAllowed && !ws.stopEnabled) {
    ws.stopEnabled = true;
    view.enable(control::startStop, true);
  }
  if (updateChecked && !ws.startUnlocked) {
    ws.startUnlocked = true;
    view.enable(control::startStop, true);
    view.focusHost();
  }
  if (!s.updateBusy && ws.startUnlocked && ws.running == 0) {
    view.enable(control::update, true);
    // An Update click that installs takes Start away; when the installation fails, it comes back here.
    view.enable(control::startStop, true);
  }
  if (verdictChanged) view.setVerdict(verdict);
  if (rowsChanged && rows) view.renderGrid(*rows);
  if (runDone && !ws.doneApplied) {
    ws.doneApplied = true;
    ws.running = 0;
    view.setStartCaption("Start");
    view.enable(control::startStop, true);
    view.enable(control::host, true);
    view.enable(control::assess, true);
  }
}
