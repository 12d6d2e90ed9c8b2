#include "ui/shared_state.h"

sharedState& shared() {
  static auto* state = new sharedState();
  return *state;
}

std::atomic<bool>& updateBusy() {
  static auto* busy = new std::atomic<bool>(false);
  return *busy;
}

void setStatusLocked(sharedState& s, const std::string& text) {
  s.pendingStatus = text;
  s.statusChanged = true;
}

void setStatusSafe(const std::string& text) {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.uiMu);
  setStatusLocked(s, text);
}

void setRowsSafe(std::vector<rowData> rows) {
  // Built outside the lock; the lock is held only for the hand-over.
  auto list = std::make_shared<const std::vector<rowData>>(std::move(rows));
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.uiMu);
  s.pendingRows = std::move(list);
  s.rowsChanged = true;
}

void setVerdictSafe(const std::string& text) {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.uiMu);
  s.pendingVerdict = text;
  s.verdictChanged = true;
}

bool stopRequested() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.uiMu);
  return s.stopFlag;
}

void markDoneSafe() {
  auto& s = shared();
  std::lock_guard<std::mutex> lock(s.uiMu);
  s.runDone = true;
}
