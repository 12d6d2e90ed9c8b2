// The window's words for what a run reports: its status line and its verdict line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run.h"

// The status line for a run's progress.
std::string runStatusText(const runProgress& p);
// The verdict line of a finished run: "Assessment:  KEY — detail".
std::string assessmentLine(const analysisResult& a);
// The verdict line of a run whose target stood for no address that can be probed.
std::string unresolvedVerdict(const runProgress& p);

// Where the window takes what a run reports: its status and verdict lines, Stop's unlock, the rows.
struct windowSink {
  std::function<void(const std::string&)> status;
  std::function<void(const std::string&)> verdict;
  std::function<void()> allowStop;
  std::function<void(std::vector<rowData>)> rows;
  std::function<bool()> shouldStop;
};
// The run's facts in the window's words: the status after every stage, "Assessment:  …" once the
// verdict is in, the unresolved target's verdict, and Stop unlocked after every sweep from hop 1's
// thirtieth probe on.
runCallbacks windowCallbacks(windowSink sink);
