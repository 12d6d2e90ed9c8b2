/*
 * Keeps the latest value of what the workers report until the display tick collects it. The
 * status, rows and verdict setters overwrite the pending value and raise a changed flag, so of
 * several writes between two ticks only the last is seen. take() hands over what changed and
 * lowers the flags; latest() reads without touching them. runStarting() has to come before a run's
 * first report, since it clears the previous run's stop, done and row state.
 */
#include "ui/shared_state.h"

// The caller holds uiMu. The mutex is not recursive, so a method already holding it must come
// here, not to setStatusSafe().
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
  auto grid = std::make_shared<const std::vector<gridSection>>(1, gridSection{"", "", std::move(rows)});
  std::lock_guard<std::mutex> lock(uiMu);
  pendingRows = std::move(grid);
  rowsChanged = true;
}

void sharedState::setFamilyRowsSafe(bool v6, const std::string& address, std::vector<rowData> rows) {
  gridSection mine{v6 ? "IPv6" : "IPv4", address, std::move(rows)};
  std::lock_guard<std::mutex> lock(uiMu);
  // The other family's section as it was: a copy of a few dozen rows, four times a second at most.
  std::vector<gridSection> sections(2);
  // Sections from setRowsSafe() have an empty family and are dropped; the comparison as index puts
  // IPv4 at 0 and IPv6 at 1.
  for (const auto& s : *pendingRows)
    if (!s.family.empty()) sections[s.family == "IPv6"] = s;
  sections[v6] = std::move(mine);
  // Before the other family's first rows, its section is a heading without rows.
  if (sections[!v6].family.empty()) sections[!v6].family = v6 ? "IPv4" : "IPv6";
  // A new vector, not an edit in place: take() and latest() give out this pointer, and a reader
  // may still hold the old grid.
  pendingRows = std::make_shared<const std::vector<gridSection>>(std::move(sections));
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

// `build` must not call back into this object: it would lock uiMu a second time.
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
  // Without a new find, an earlier offer stays.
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
  // These two are states, not news: each tick gets them until runStarting() resets them.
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
  // No changed flag is raised, so clearing alone does not make take() report an empty grid;
  // latest() shows it at once.
  pendingRows = std::make_shared<const std::vector<gridSection>>();
  pendingVerdict.clear();
  comparisonText.clear();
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

std::pair<gridContent, std::string> sharedState::latest() {
  std::lock_guard<std::mutex> lock(uiMu);
  return {pendingRows, pendingVerdict};
}

void sharedState::setComparisonSafe(const std::string& text) {
  std::lock_guard<std::mutex> lock(uiMu);
  comparisonText = text;
}

std::string sharedState::comparison() {
  std::lock_guard<std::mutex> lock(uiMu);
  return comparisonText;
}
