// The diagnostic run: sweeps the path once a second for the configured time and keeps the window up
// to date through its callbacks. It knows nothing of windows, DNS or Telegram: the owner labeller and
// what follows the sweeps (analysis, assessment, report and its delivery) are handed in by the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/targets.h"
#include "engine/analysis_record.h"
#include "engine/probe.h"
#include "engine/records.h"
#include "engine/run_history.h"

struct runClock {
  std::function<std::chrono::steady_clock::time_point()> now;  // monotonic
  std::function<void(std::chrono::nanoseconds)> sleepFor;
  std::function<std::chrono::system_clock::time_point()> wallNow;
};

runClock systemClock();

// What the sweeps leave for the report layer.
struct sweepOutcome {
  analysisResult analysis;  // targetSpec, targetIPs, targetAddress, reached and hops; verdict and detail to be filled
  std::string hostName;
  std::chrono::system_clock::time_point start;        // wall clock
  std::function<std::chrono::nanoseconds()> elapsed;  // since the start, at the moment of asking
  std::vector<probeHistory> histories;                // every hop's probes, the hop at ttl k at k - 1
};

// What a run reads: the target (the first of the typed list), how long to sweep, and whether the
// owner labels may look up AS data. The report's delivery is the report layer's.
struct runRequest {
  tinfo target;
  std::chrono::nanoseconds duration{0};
  bool noASN = false;
};

struct runServices {
  proberOpener icmp;
  runClock clock;
  std::function<std::string()> hostName;
  // Fills the owner of every row from the whole list; never waits for the network.
  std::function<void(std::vector<rowData>&, bool noASN)> labelOwners;
  // Sets the shared stop-allowed flag (under the window state lock).
  std::function<void()> setStopAllowed;
  // Where the run keeps every hop's probes for readers beside it; cleared when the run begins. None: the
  // run keeps them for itself and hands them only to the report.
  std::shared_ptr<runHistory> history;
  // After the sweeps: AS data, verdict and detail into the analysis record.
  std::function<void(analysisResult&, bool noASN)> analyse;
  // Then, with the final rows: the assessment, the report messages and their delivery.
  std::function<void(const sweepOutcome&, const std::vector<rowData>& finalRows)> report;
};

struct runCallbacks {
  std::function<void(const std::string&)> onStatus;
  std::function<void(std::vector<rowData>)> onRows;  // the callee keeps the list
  std::function<void(const std::string&)> onVerdict;
  std::function<bool()> shouldStop;
};

inline constexpr int kMaxTTL = 30;
inline constexpr uint32_t kProbeTimeoutMs = 1000;
inline constexpr int64_t kProbesBeforeStop = 30;
inline constexpr int kMissesToEnd = 3;

inline constexpr const char* kAnalyzingStatus = "Analyzing…";
// Where the system gives no ICMPv6 prober (Wine has no Icmp6CreateFile) an IPv6 run ends with this.
inline constexpr const char* kNoIcmp6Status = "ICMPv6 is not available on this computer.";

// How a run ended: with its report, or before the sweeps for one of the two reasons the window shows
// in its status line.
enum class runEnd { reported, unresolved, noIcmp };

runEnd runDiagnostic(const runCallbacks& cb, const runRequest& req, const runServices& svc);
