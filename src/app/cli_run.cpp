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
  std::string assessment;
};

}  // namespace

int runCommand(const cliOptions& opt, const Config& stored, const commandParts& parts, const commandIO& io) {
  const auto fail = [&](const std::string& message) {
    io.err("velqor-diag: " + message + "\n");
    return kExitBadInput;
  };
  reportDelivery delivery;
  if (opt.send) {
    delivery = deliveryOf(stored);
    if (delivery.token.empty() || delivery.chat.empty())
      io.err("velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
  }
  const std::string unresolved = "could not resolve " + text::quote(opt.host);
  const std::vector<tinfo> targets = parseTargets(opt.host);
  if (targets.empty()) return fail(unresolved);
  const runRequest req{targets.front(), opt.duration.value_or(stored.Duration), opt.noASN || stored.NoASN};

  finished end;
  runServices svc =
      parts.services(delivery, [&end](const std::function<std::string()>& build) { end.assessment = build(); });
  svc.report = [report = svc.report, &end](const sweepOutcome& run, const std::vector<rowData>& rows) {
    end.analysis = run.analysis;
    end.rows = rows;
    end.start = run.start;
    end.ranFor = run.elapsed();
    report(run, rows);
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
    io.out(status.replaceWith(cliStatusLine(now - begun, req.duration, rows)));
  };
  cb.onVerdict = [](const std::string&) {};
  cb.shouldStop = io.interrupted;

  const runEnd ended = runDiagnostic(cb, req, svc);
  if (io.terminal) io.out(status.clear());
  if (ended == runEnd::unresolved) return fail(unresolved);
  if (ended == runEnd::noIcmp) {
    const std::string why = parts.icmpFailure ? parts.icmpFailure() : "";
    return fail("cannot send ICMP probes" + (why.empty() ? std::string() : ": " + why));
  }

  if (opt.json) {
    io.out(runJson(end.analysis, end.rows, parts.localTime(end.start), end.ranFor));
  } else {
    io.out(io.lineEnd == "\r\n" ? end.assessment : text::replaceAll(end.assessment, "\r\n", io.lineEnd));
  }
  return end.analysis.verdict.kind == verdictKind::healthy ? kExitHealthy : kExitProblem;
}
