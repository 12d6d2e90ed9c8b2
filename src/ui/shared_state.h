// What the tasks and the window hand each other, under one lock of its own (uiMu): the run's status,
// rows, verdict, stop flags, end marker and assessment, and the update tasks' news. Workers never call
// the window: the display tick takes what changed. Every field is private and guarded.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "ui/grid_content.h"

// A newer build an update check found.
struct knownUpdate {
  std::string version;
  std::string sha;
};

// What one display tick takes: the values that changed since the last tick, and the news.
struct tickNews {
  std::optional<std::string> status;
  std::optional<std::string> verdict;
  gridContent rows;  // null when unchanged
  bool stopAllowed = false;
  bool runDone = false;
  bool startupCheckEnded = false;  // news, taken once
  bool updateTaskEnded = false;    // news, taken once
};

class sharedState {
 public:
  // The run's side, each taking the lock for one write or read.
  void setStatusSafe(const std::string& text);
  void setRowsSafe(std::vector<rowData> rows);
  // One family's rows of a run of both, under its heading.
  void setFamilyRowsSafe(bool v6, const std::string& address, std::vector<rowData> rows);
  void setVerdictSafe(const std::string& text);
  // The comparison of a run of both families, as the texts word it, for the clipboard.
  void setComparisonSafe(const std::string& text);
  bool stopRequested();
  void markDoneSafe();
  void allowStop();
  // `build` runs under the lock, so the window never sees a half-finished run's text.
  void storeAssessment(const std::function<std::string()>& build);

  // The update tasks' side. A status of nullopt leaves the status line as it is.
  void updateOffered(const knownUpdate& offer, const std::string& status);
  void startupCheckEnded(const std::optional<std::string>& status);
  void updateTaskEnded(const std::string& status, const std::optional<knownUpdate>& offer = std::nullopt);

  // The window's side.
  tickNews take();
  // A run is about to start: no stop asked or allowed, not done, no rows, no verdict.
  void runStarting();
  void requestStop();
  std::string assessment();
  std::optional<knownUpdate> offeredUpdate();
  // The grid and verdict last handed over, for the clipboard.
  std::pair<gridContent, std::string> latest();
  // The comparison of the last run of both families; empty for a run of one.
  std::string comparison();

 private:
  void setStatusLocked(const std::string& text);

  std::mutex uiMu;
  std::string pendingStatus;
  bool statusChanged = false;
  std::string pendingVerdict;
  bool verdictChanged = false;
  std::string comparisonText;
  gridContent pendingRows = std::make_shared<const std::vector<gridSection>>();
  bool rowsChanged = false;
  bool runDone = false;
  bool stopFlag = false;
  bool stopAllowed = false;
  bool checkEnded = false;
  bool updateEnded = false;
  std::string assessText;
  std::optional<knownUpdate> offer;
};
