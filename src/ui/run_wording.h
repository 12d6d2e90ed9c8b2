// The window's words for what a run reports: its status line and its verdict line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run.h"
#include "engine/run_both.h"
#include "report/comparison.h"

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

// The verdict line of a run of both families: "Assessment:  KEY — what was found".
std::string comparisonVerdict(const familyComparison& c);

// Where the window takes what a run of both families reports: as windowSink, and each family's rows
// under its heading.
struct windowBothSink {
  windowSink one;  // the statuses, the verdict, Stop's unlock and, for a run of one family, its rows
  std::function<void(bool v6, const std::string& address, std::vector<rowData>)> familyRows;
};
// A run of both families in the window's words. Until both are traced, as windowCallbacks (a host of
// one family adds "the host has IPv4 addresses only" to the status while it runs). Once both are: one
// status line, the progress of the family still sweeping (IPv4 first) with what ended the other early
// after it ("ICMPv6 is not available on this computer."); "Analyzing…" until the report of both is
// made; Stop unlocked once every family still sweeping has sent its thirtieth probe to hop 1; each
// family's rows in its own section; no verdict of either family's own (the comparison's comes instead).
bothCallbacks windowBothCallbacks(windowBothSink sink);
