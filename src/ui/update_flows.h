// The self-update as the window drives it: the start-up task, the Update button, and download
// progress in the status line. Tasks write only the shared state; the timer shows it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "ui/shared_state.h"
#include "ui/view.h"
#include "update/check.h"
#include "update/install.h"

// The outside operations the flows use, so tests can stand in for the site and the process.
struct updateOps {
  std::function<void()> cleanup;
  std::function<updateInfo(const std::string& url)> check;
  std::function<std::string(const std::string& url, const std::string& sha, const progressFn& progress)> install;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void()> exitProcess;                     // ends the process at once with status 0
  std::function<bool(std::function<void()>)> startTask;  // false when no task could be started
};

updateOps systemUpdateOps();

void startupUpdateTask(const std::string& updateURL, const updateOps& ops, sharedState& s);
void onUpdate(uiView& view, windowState& ws, const std::string& updateURL, const updateOps& ops, sharedState& s);
void updateCheckTask(const std::string& updateURL, const updateOps& ops, sharedState& s);
void updateInstallTask(const std::string& updateURL, const updateOps& ops, sharedState& s);
// A progress function for one download of this version: at most one status every 300 ms.
progressFn dlProgress(const std::string& version, const updateOps& ops, sharedState& s);
