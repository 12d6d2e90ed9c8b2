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

void sharedState::allowStop() {
  std::lock_guard<std::mutex> lock(uiMu);
  stopAllowed = true;
}

void sharedState::storeAssessment(const std::function<std::string()>& build) {
  std::lock_guard<std::mutex> lock(uiMu);
  assessText = build();
}

void sharedState::updateOffered(const knownUpdate& found, const std::string& status) {
  std::lock_guard<std::mutex> lock(uiMu);
  offer = found;
  setStatusLocked(status);
}

void sharedState::startupCheckEnded(const std::optional<std::string>& status) {
  std::lock_guard<std::mutex> lock(uiMu);
  if (status) setStatusLocked(*status);
  checkEnded = true;
}

void sharedState::updateTaskEnded(const std::string& status, const std::optional<knownUpdate>& found) {
  std::lock_guard<std::mutex> lock(uiMu);
  if (found) offer = found;
  setStatusLocked(status);
  updateEnded = true;
}

tickNews sharedState::take() {
  tickNews n;
  // Everything in one locked step: a run's last status, rows, verdict and end marker arrive together.
  std::lock_guard<std::mutex> lock(uiMu);
  if (statusChanged) n.status = pendingStatus;
  statusChanged = false;
  if (verdictChanged) n.verdict = pendingVerdict;
  verdictChanged = false;
  if (rowsChanged) n.rows = pendingRows;
  rowsChanged = false;
  n.stopAllowed = stopAllowed;
  n.runDone = runDone;
  n.startupCheckEnded = checkEnded;
  n.updateTaskEnded = updateEnded;
  checkEnded = updateEnded = false;
  return n;
}

void sharedState::runStarting() {
  std::lock_guard<std::mutex> lock(uiMu);
  stopFlag = false;
  runDone = false;
  stopAllowed = false;
  pendingRows = std::make_shared<const std::vector<rowData>>();
  pendingVerdict.clear();
}

void sharedState::requestStop() {
  std::lock_guard<std::mutex> lock(uiMu);
  stopFlag = true;
}

std::string sharedState::assessment() {
  std::lock_guard<std::mutex> lock(uiMu);
  return assessText;
}

std::optional<knownUpdate> sharedState::offeredUpdate() {
  std::lock_guard<std::mutex> lock(uiMu);
  return offer;
}

std::pair<rowList, std::string> sharedState::latest() {
  std::lock_guard<std::mutex> lock(uiMu);
  return {pendingRows, pendingVerdict};
}
