// The diagnostic run: resolves its target, sweeps the path once a second for the configured time and
// reports what it does as facts, which each program words in its own way. It knows nothing of windows,
// DNS lookups of owners or Telegram: the owner labeller and what follows the sweeps (analysis,
// assessment, report and its delivery) are handed in by the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
  // targetSpec, targetIPs, targetAddress, reached and the final rows, owners and AS data filled in;
  // verdict, detail and the end and onset hops as the analysis decided them.
  analysisResult analysis;
  std::string hostName;
  std::chrono::system_clock::time_point start;        // wall clock
  std::function<std::chrono::nanoseconds()> elapsed;  // since the start, at the moment of asking
  std::vector<probeHistory> histories;                // every hop's probes, the hop at ttl k at k - 1
};

// What a run reads: the entry to probe (the first of the typed list, as text), which family it may be
// probed over, how long to sweep, and whether the owner labels may look up AS data. The report's
// delivery is the report layer's.
struct runRequest {
  std::string target;
  addressChoice family = addressChoice::preferV4;
  std::chrono::nanoseconds duration{0};
  bool noASN = false;
  bool noNames = false;
  // The target's addresses when they were looked up already; none: the run looks the entry up.
  std::optional<tinfo> resolved = std::nullopt;
};

struct runServices {
  proberOpener icmp;
  runClock clock;
  std::function<std::string()> hostName;
  // Turns the entry into its addresses; may wait for DNS. None: parseTarget.
  std::function<tinfo(const std::string& entry, addressChoice family)> resolve;
  // Fills the owner of every row from the whole list; never waits for the network.
  std::function<void(std::vector<rowData>&, bool noASN)> labelOwners;
  // Fills the host names of the rows and their responders as far as they are known; never waits for
  // the network. None: no names.
  std::function<void(std::vector<rowData>&)> nameHops;
  // Where the run keeps every hop's probes for readers beside it; cleared when the run begins. None: the
  // run keeps them for itself and hands them only to the report.
  std::shared_ptr<runHistory> history;
  // After the sweeps: AS data, verdict and detail into the analysis record.
  std::function<void(analysisResult&, bool noASN)> analyse;
  // Then: the assessment, the report messages and their delivery.
  std::function<void(const sweepOutcome&)> report;
};

// Where a run is, and how it ended when it ended early.
enum class runStage {
  resolving,   // the entry is a name, being looked up
  sweeping,    // a sweep ended
  analysing,   // the sweeps are over: AS lookups and the analysis
  done,        // reported
  unresolved,  // ended: the entry stands for no address that can be probed
  noIcmp,      // ended: the system allows no probes of the destination's family
};

struct runProgress {
  runStage stage = runStage::resolving;
  std::string target;                 // the entry as typed (an IPv6 literal in its short form)
  std::optional<ipAddr> destination;  // once resolved
  std::chrono::nanoseconds elapsed{0};
  std::chrono::nanoseconds duration{0};
  int64_t hop1Sent = 0;  // probes sent at TTL 1 so far
  std::string refusal;   // unresolved: why no probe can go to what the entry stands for, when that is why
};

struct runCallbacks {
  std::function<void(const runProgress&)> onProgress;
  std::function<void(std::vector<rowData>)> onRows;  // the callee keeps the list
  std::function<void(const analysisResult&)> onAnalysed;
  std::function<bool()> shouldStop;
};

inline constexpr int kMaxTTL = 30;
inline constexpr uint32_t kProbeTimeoutMs = 1000;
inline constexpr int64_t kProbesBeforeStop = 30;
inline constexpr int kMissesToEnd = 3;

// How a run ended: with its report, or before the sweeps.
enum class runEnd { reported, unresolved, noIcmp };

runEnd runDiagnostic(const runCallbacks& cb, const runRequest& req, const runServices& svc);
