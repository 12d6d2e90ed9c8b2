// The diagnostic run: sweeps the path once a second for the configured time, then analyses,
// reports and delivers. It knows nothing of windows or Telegram: the stages around the sweeps are
// handed in by the caller as runServices.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "engine/analysis_record.h"
#include "engine/probe.h"
#include "engine/records.h"

struct runClock {
  std::function<std::chrono::steady_clock::time_point()> now;  // monotonic
  std::function<void(std::chrono::nanoseconds)> sleepFor;
  std::function<std::chrono::system_clock::time_point()> wallNow;
};

runClock systemClock();

struct runServices {
  icmpApi icmp;
  runClock clock;
  std::function<std::string()> hostName;
  // AS numbers and names into the hop statistics (does nothing when noASN is set).
  std::function<void(std::vector<hopStat>&, bool noASN)> enrich;
  // Fills verdict and detail.
  std::function<void(analysisResult&)> analyze;
  // Sets the shared stop-allowed flag (under the window state lock).
  std::function<void()> setStopAllowed;
  // Builds the assessment text and stores it for the window, under the window state lock.
  std::function<void(const analysisResult&, const std::vector<rowData>&, std::chrono::system_clock::time_point start,
                     std::chrono::nanoseconds elapsed)>
      storeAssessment;
  // The four report messages, in sending order.
  std::function<std::vector<std::string>(const analysisResult&, const std::vector<rowData>&,
                                         const std::string& hostName, std::chrono::system_clock::time_point start,
                                         const Config&, std::chrono::nanoseconds elapsed)>
      buildMessages;
  // Posts one message; its result is not read.
  std::function<void(const std::string& token, const std::string& chat, const std::string& message)> send;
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

void runDiagnostic(const runCallbacks& cb, const Config& cfg, const runServices& svc);
