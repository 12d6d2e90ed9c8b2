#include "app/cli_run.h"

#include <memory>

#include "app/cli_status.h"
#include "base/text.h"
#include "report/run_json.h"

using namespace std::chrono;

namespace {

// What the report step saw, for the output after the run.
struct finished {
  analysisResult analysis;
  std::vector<rowData> rows;
  system_clock::time_point start;
  nanoseconds ranFor{0};
};

}  // namespace

int runCommand(const cliOptions& opt, const Config& stored, const commandParts& parts, const commandIO& io) {
  const auto fail = [&](const std::string& message) {
    io.err("velqor-diag: " + message + "\n");
    return kExitBadInput;
  };
  Config cfg = stored;
  if (opt.duration) cfg.Duration = *opt.duration;
  if (opt.noASN) cfg.NoASN = true;
  if (!opt.send) {
    cfg.TGToken.clear();
    cfg.TGChat.clear();
  } else if (cfg.TGToken.empty() || cfg.TGChat.empty()) {
    io.err("velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
  }
  const std::string unresolved = "could not resolve " + text::quote(opt.host);
  cfg.Targets = parseTargets(opt.host);
  if (cfg.Targets.empty()) return fail(unresolved);

  runServices svc = parts.run;
  finished end;
  svc.report = [report = parts.run.report, &end](const sweepOutcome& run, const std::vector<rowData>& rows,
                                                  const Config& c) {
    end.analysis = run.analysis;
    end.rows = rows;
    end.start = run.start;
    end.ranFor = run.elapsed();
    report(run, rows, c);
  };

  statusLine status;
  const auto begun = svc.clock.now();
  auto lastShown = begun - seconds(1);
  runCallbacks cb;
  cb.onStatus = [&](const std::string& s) {
    // The one phase without new rows: AS lookups and the report may take a few seconds.
    if (io.terminal && s == kAnalyzingStatus) io.out(status.replaceWith(s));
  };
  cb.onRows = [&](std::vector<rowData> rows) {
    if (!io.terminal) return;
    const auto now = svc.clock.now();
    if (now - lastShown < milliseconds(250)) return;  // a line a person can read, not one per probe
    lastShown = now;
    io.out(status.replaceWith(cliStatusLine(now - begun, cfg.Duration, rows)));
  };
  cb.onVerdict = [](const std::string&) {};
  cb.shouldStop = io.interrupted;

  const runEnd ended = runDiagnostic(cb, cfg, svc);
  if (io.terminal) io.out(status.clear());
  if (ended == runEnd::unresolved) return fail(unresolved);
  if (ended == runEnd::noIcmp) {
    const std::string why = parts.icmpFailure ? parts.icmpFailure() : "";
    return fail("cannot send ICMP probes" + (why.empty() ? std::string() : ": " + why));
  }

  if (opt.json) {
    io.out(runJson(end.analysis, end.rows, parts.localTime(end.start), end.ranFor));
  } else {
    const std::string assessment = parts.assessment();
    io.out(io.lineEnd == "\r\n" ? assessment : text::replaceAll(assessment, "\r\n", io.lineEnd));
  }
  return end.analysis.verdict == "HEALTHY" ? kExitHealthy : kExitProblem;
}
