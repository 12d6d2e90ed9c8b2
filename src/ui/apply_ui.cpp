#include "ui/apply_ui.h"

#include "ui/shared_state.h"

void applyUI(uiView& view, windowState& ws) {
  auto& s = shared();
  std::string status, verdict;
  bool statusChanged, verdictChanged, rowsChanged, runDone;
  rowList rows;
  {
    // Everything in one locked step: a run's last status, rows, verdict and end marker arrive together.
    std::lock_guard<std::mutex> lock(s.uiMu);
    status = s.pendingStatus;
    statusChanged = s.statusChanged;
    s.statusChanged = false;
    verdict = s.pendingVerdict;
    verdictChanged = s.verdictChanged;
    s.verdictChanged = false;
    rowsChanged = s.rowsChanged;
    if (rowsChanged) {
      rows = s.pendingRows;
      s.rowsChanged = false;
    }
    runDone = s.runDone;
  }
  if (statusChanged) view.setStatus(status);
  bool updateChecked, stopAllowed, startBack;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    updateChecked = s.updateChecked;
    stopAllowed = s.stopAllowed;
    startBack = s.startAfterFailedInstall;
    s.startAfterFailedInstall = false;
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
  if (!updateBusy() && ws.startUnlocked && ws.running == 0) view.enable(control::update, true);
  if (startBack && ws.startUnlocked && ws.running == 0) view.enable(control::startStop, true);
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
