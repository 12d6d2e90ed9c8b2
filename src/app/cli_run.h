// One diagnosis from the command line: the run with a status line instead of a window, then the
// assessment (or the JSON document) on standard output, and an exit status for scripts.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli_args.h"
#include "base/wall_time.h"
#include "config/settings.h"
#include "engine/run.h"
#include "report/run_report.h"

struct commandIO {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  bool terminal = false;              // standard output is a terminal: keep a status line there
  std::string_view lineEnd;           // this system's, for every line the command writes
  std::function<bool()> interrupted;  // Ctrl+C: end the sweeps and report what was measured
};

struct commandParts {
  // The sweeps and the report layer after them, reporting to `delivery`, keeping the assessment with
  // `keep`, telling `failed` why a message was not delivered and `document` the report document.
  std::function<runServices(const reportDelivery& delivery, assessmentSink keep,
                            std::function<void(const std::string&)> failed,
                            std::function<void(const std::string&)> document)>
      services;
  // The same for a run of both families, telling `compared` the comparison of the two.
  std::function<bothServices(const reportDelivery& delivery, assessmentSink keep,
                             std::function<void(const std::string&)> failed,
                             std::function<void(const familyComparison&)> compared,
                             std::function<void(const std::string&)> document)>
      both;
  // Posts the report document to the settings' collector: why it was not delivered, or empty.
  std::function<std::string(const std::string& document)> collect;
  std::function<wallTime(std::chrono::system_clock::time_point)> localTime;
};

inline constexpr int kExitHealthy = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitNotDelivered = 3;   // diagnosed, but the report was not delivered (Telegram, collector)
inline constexpr int kExitInterrupted = 130;  // Ctrl+C before any probe was answered or lost

// Help, the version, or a command line that cannot run: its output and exit status. Nothing when the
// line asks for a run.
std::optional<int> answerWithoutRun(const cliOptions& opt, const commandIO& io);

// `stored` holds the settings as the window program reads them; the options override duration and
// AS lookups; without --send nothing is posted.
int runCommand(const cliOptions& opt, const Config& stored, const commandParts& parts, const commandIO& io);
