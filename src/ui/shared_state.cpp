#include "ui/shared_state.h"

void sharedState::setStatusLocked(const std::string& text) {
  pendingStatus = text;
  statusChanged = true;
}

void sharedState::setStatusSafe(const std::string& text) {
  std::lock_guard<std::mutex> lock(uiMu);
  setStatusLocked(text);
}

void sharedState::setRowsSafe(std::vector<rowData> rows) {
  // Built outside the lock; the lock is held only for the hand-over.
  auto list = std::make_shared<const std::vector<rowData>>(std::move(rows));
  std::lock_guard<std::mutex> lock(uiMu);
  pendingRows = std::move(list);
  rowsChanged = true;
}

void sharedState::setVerdictSafe(const std::string& text) {
  std::lock_guard<std::mutex> lock(uiMu);
  pendingVerdict = text;
  verdictChanged = true;
}

bool sharedState::stopRequested() {
  std::lock_guard<std::mutex> lock(uiMu);
  return stopFlag;
}

void sharedState::markDoneSafe() {
  std::lock_guard<std::mutex> lock(uiMu);
  runDone = true;
}
