#include "app/cli_run.h"

#include <memory>

#include "app/cli_status.h"
#include "base/text.h"
#include "config/duration.h"
#include "report/run_json.h"
#include "report/texts.h"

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

// The texts are written with "\n"; out goes with this system's line ends.
std::string lines(const std::string& text, const commandIO& io) {
  return text::replaceAll(text, "\n", io.lineEnd);
}

}  // namespace

std::optional<int> answerWithoutRun(const cliOptions& opt, const commandIO& io) {
  if (opt.help) {
    io.out(lines(cliHelp(), io));
    return kExitHealthy;
  }
  if (opt.version) {
    io.out(lines(cliVersion() + "\n", io));
    return kExitHealthy;
  }
  if (!opt.error.empty()) {
    io.err("velqor-diag: " + opt.error + "\n" + kCliUsage + "\n");
    return kExitBadInput;
  }
  return std::nullopt;
}

int runCommand(const cliOptions& opt, const Config& stored, const commandParts& parts, const commandIO& io) {
  const auto fail = [&](const std::string& message) {
    io.err("velqor-diag: " + message + "\n");
    return kExitBadInput;
  };
  const nanoseconds duration = opt.duration.value_or(stored.Duration);
  // The window takes such a setting as a run that ends at once; a command would only report nothing.
  if (duration <= nanoseconds(0))
    return fail("bad duration " + text::quote(durationText::format(duration)) + ": the duration must be above zero");
  bool undelivered = false;
  reportDelivery delivery;
  if (opt.send) {
    delivery = deliveryOf(stored);
    if (delivery.token.empty() || delivery.chat.empty()) {
      io.err("velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
      undelivered = true;
    }
  }
  const std::string unresolved = "could not resolve " + text::quote(opt.host);
  const std::vector<tinfo> targets = parseTargets(opt.host, opt.family.value_or(stored.Family));
  if (targets.empty()) return fail(unresolved);
  if (!targets.front().refusal.empty())
    return fail("cannot probe " + text::quote(opt.host) + ": " + targets.front().refusal);
  const runRequest req{targets.front(), duration, opt.noASN || stored.NoASN};

  finished end;
  int64_t probed = 0;  // probes answered or lost so far
  // Interrupted before any probe came back or was given up: there is nothing to analyse or report.
  const auto nothingMeasured = [&] { return probed == 0 && io.interrupted(); };
  runServices svc = parts.services(
      delivery, [&end](const std::function<std::string()>& build) { end.assessment = build(); },
      [&](const std::string& why) {
        io.err("velqor-diag: --send: " + why + "\n");
        undelivered = true;
      });
  // Why the system allowed no probes, for the one line that says what to change.
  std::string icmpFailure;
  svc.icmp = [open = svc.icmp, &icmpFailure](const ipAddr& destination) {
    openedProber opened = open(destination);
    icmpFailure = opened.failure;
    return opened;
  };
  svc.analyse = [analyse = svc.analyse, &nothingMeasured](analysisResult& a, bool noASN) {
    if (!nothingMeasured()) analyse(a, noASN);
  };
  svc.report = [report = svc.report, &end, &nothingMeasured](const sweepOutcome& run,
                                                             const std::vector<rowData>& rows) {
    if (nothingMeasured()) return;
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
    if (io.terminal && s == kAnalyzingStatus && !nothingMeasured()) io.out(status.replaceWith(s));
  };
  cb.onRows = [&](std::vector<rowData> rows) {
    probed = 0;
    for (const rowData& r : rows) probed += r.sent;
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
  if (ended == runEnd::noIcmp)
    return fail("cannot send ICMP probes" + (icmpFailure.empty() ? std::string() : ": " + icmpFailure));
  if (nothingMeasured()) return kExitInterrupted;

  if (opt.json) {
    io.out(runJson(end.analysis, end.rows, parts.localTime(end.start), end.ranFor));
  } else {
    // The hop table as the window's Copy text shows it, a blank line, then the window's assessment
    // (whose line ends are the window's).
    io.out(lines(rowsTable(end.rows) + "\n" + text::replaceAll(end.assessment, "\r\n", "\n"), io));
  }
  if (undelivered) return kExitNotDelivered;
  return end.analysis.verdict.kind == verdictKind::healthy ? kExitHealthy : kExitProblem;
}
