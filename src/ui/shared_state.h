// The display state that worker tasks hand to the window, guarded by uiMu, and the run's callbacks.
// Workers never call the window: the window's timer picks up what changed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/records.h"

struct sharedState {
  std::mutex uiMu;
  std::string pendingStatus;
  bool statusChanged = false;
  std::string pendingVerdict;
  bool verdictChanged = false;
  rowList pendingRows = std::make_shared<const std::vector<rowData>>();
  bool rowsChanged = false;
  bool runDone = false;
  bool stopFlag = false;
  bool stopAllowed = false;
  bool updateChecked = false;
  std::string assessText;
  std::string updateVersion;
  std::string updateSHA;
  // An update check or installation is in progress; not guarded by uiMu.
  std::atomic<bool> updateBusy{false};

  // The caller holds uiMu.
  void setStatusLocked(const std::string& text);
  // Each takes uiMu for its one write or read.
  void setStatusSafe(const std::string& text);
  void setRowsSafe(std::vector<rowData> rows);
  void setVerdictSafe(const std::string& text);
  bool stopRequested();
  void markDoneSafe();
};
