// velqor-diag: the diagnosis of the window program as a command, for jump hosts, scripts and
// machines without a desktop.
#include <atomic>

#include "app/app_context.h"
#include "app/cli_run.h"
#include "app/run_wiring.h"
#include "platform/console.h"
#include "platform/exit_now.h"
#include "platform/icmp.h"
#include "platform/local_time.h"
#include "platform/safe_dlls.h"

namespace {

// Sets up the console, the settings and the callbacks, then hands the run to runCommand. Its
// return value becomes the exit status of the process.
int commandMain(int argc, char** argv) {
  platform::prepareConsole();
  const cliOptions opt = parseCliArgs(platform::programArgs(argc, argv));
  // The run's session keeps a reference to this object, so it must stay alive until runCommand
  // returns.
  commandIO io;
  io.out = [](std::string_view s) { platform::writeOut(s); };
  io.err = [](std::string_view s) { platform::writeErr(s); };
  io.terminal = platform::stdoutIsTerminal();
  io.lineEnd = platform::lineEnd();
  // Comes before the settings are read, so help, the version and usage errors are answered even
  // when the configuration is broken.
  if (auto answered = answerWithoutRun(opt, io)) return *answered;
  configResult settings = buildConfig();
  if (!settings.error.empty()) {
    platform::writeErr("velqor-diag: configuration error: " + settings.error + "\n");
    return kExitBadInput;
  }
  // Never destroyed: owner lookups may still be running when the process ends.
  auto* ctx = new appContext(std::move(settings));
  // Static storage lets the io.interrupted callback read the flag without capturing it, and keeps
  // it valid after this function returns.
  static std::atomic<bool> interrupted{false};
  platform::catchInterrupt(interrupted);

  // runCommand calls either services or both, depending on the address family, so only one set of
  // run services is built.
  commandParts parts;
  parts.services = [ctx](const reportDelivery& delivery, assessmentSink keep,
                         std::function<void(const std::string&)> failed,
                         std::function<void(const std::string&)> document) {
    return systemRunServices(*ctx, delivery, std::move(keep), std::move(failed), std::move(document));
  };
  parts.both = [ctx](const reportDelivery& delivery, assessmentSink keep,
                     std::function<void(const std::string&)> failed,
                     std::function<void(const familyComparison&)> compared,
                     std::function<void(const std::string&)> document) {
    return systemBothServices(*ctx, delivery, std::move(keep), std::move(failed), std::move(compared),
                              std::move(document));
  };
  // The collector link is worked out once, here, and kept in the callback. The post itself comes
  // after the output is printed, and a non-empty answer turns the exit status into 3.
  parts.collect = [link = collectorOf(ctx->storedConfig, "velqor-diag")](const std::string& document) {
    return collectReport(document, link);
  };
  parts.localTime = [](std::chrono::system_clock::time_point t) { return platform::localTimeOf(t); };
  io.interrupted = [] { return interrupted.load(); };
  return runCommand(opt, ctx->storedConfig, parts, io);
}

}  // namespace

int main(int argc, char** argv) {
  platform::useSystemDllsOnly();
  // Lookups or a delivery may still be working: end without destructors under their feet.
  platform::exitNow(commandMain(argc, argv));
}
