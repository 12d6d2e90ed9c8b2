#include "app/cli_run.h"

#include <memory>

#include "app/cli_status.h"
#include "base/text.h"
#include "config/duration.h"
#include "report/run_json.h"
#include "report/texts.h"

using namespace std::chrono;

namespace {

// The texts are written with "\n"; out goes with this system's line ends.
std::string lines(const std::string& text, const commandIO& io) {
  return text::replaceAll(text, "\n", io.lineEnd);
}

// One run of the command: what the run and the report layer tell it, and its words for them.
struct commandSession {
  commandSession(const commandIO& io, nanoseconds duration) : io(io), duration(duration) {}

  const commandIO& io;
  const nanoseconds duration;
  runServices svc;
  sweepOutcome result;  // as the report step saw it
  nanoseconds ranFor{0};
  std::string assessment;
  bool reported = false;
  int64_t probed = 0;       // probes answered or lost so far
  bool undelivered = false;
  std::string icmpFailure;  // why the system allowed no probes, for the one line that says what to change
  runProgress ended;        // the last progress, which says why a run ended early
  statusLine status;
  steady_clock::time_point begun, lastShown;

  // Interrupted before any probe came back or was given up: there is nothing to analyse or report.
  bool nothingMeasured() const { return probed == 0 && io.interrupted(); }

  void wrap() {
    svc.icmp = [open = svc.icmp, this](const ipAddr& destination) {
      openedProber opened = open(destination);
      icmpFailure = opened.failure;
      return opened;
    };
    svc.analyse = [analyse = svc.analyse, this](analysisResult& a, bool noASN) {
      if (!nothingMeasured()) analyse(a, noASN);
    };
    svc.report = [report = svc.report, this](const sweepOutcome& run) {
      if (nothingMeasured()) return;
      result.analysis = run.analysis;
      result.start = run.start;
      ranFor = run.elapsed();
      reported = true;
      report(run);
    };
  }

  runCallbacks callbacks() {
    begun = svc.clock.now();
    lastShown = begun - seconds(1);
    runCallbacks cb;
    cb.onProgress = [this](const runProgress& p) {
      ended = p;
      // The one phase without new rows: AS lookups and the report may take a few seconds.
      if (io.terminal && p.stage == runStage::analysing && !nothingMeasured()) io.out(status.replaceWith("Analyzing…"));
    };
    cb.onRows = [this](std::vector<rowData> rows) {
      probed = 0;
      for (const rowData& r : rows) probed += r.sent;
      if (!io.terminal) return;
      const auto now = svc.clock.now();
      if (now - lastShown < milliseconds(250)) return;  // a line a person can read, not one per probe
      lastShown = now;
      io.out(status.replaceWith(cliStatusLine(now - begun, duration, rows)));
    };
    cb.onAnalysed = [](const analysisResult&) {};
    cb.shouldStop = io.interrupted;
    return cb;
  }
};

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
  const std::vector<std::string> entries = targetEntries(opt.host);
  if (entries.empty()) return fail("could not resolve " + text::quote(opt.host));

  const reportDelivery delivery = opt.send ? deliveryOf(stored) : reportDelivery{};
  commandSession c(io, duration);
  c.undelivered = opt.send && (delivery.token.empty() || delivery.chat.empty());
  if (c.undelivered)
    io.err("velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
  c.svc = parts.services(
      delivery, [&c](const std::function<std::string()>& build) { c.assessment = build(); },
      [&](const std::string& why) {
        io.err("velqor-diag: --send: " + why + "\n");
        c.undelivered = true;
      });
  c.wrap();
  const runRequest req{entries.front(), opt.family.value_or(stored.Family), duration, opt.noASN || stored.NoASN,
                       opt.noNames || stored.NoNames};
  const runEnd ended = runDiagnostic(c.callbacks(), req, c.svc);
  if (io.terminal) io.out(c.status.clear());
  if (ended == runEnd::unresolved)
    return fail(c.ended.refusal.empty() ? "could not resolve " + text::quote(opt.host)
                                        : "cannot probe " + text::quote(opt.host) + ": " + c.ended.refusal);
  if (ended == runEnd::noIcmp)
    return fail("cannot send ICMP probes" + (c.icmpFailure.empty() ? std::string() : ": " + c.icmpFailure));
  if (c.nothingMeasured() || !c.reported) return kExitInterrupted;

  const analysisResult& a = c.result.analysis;
  if (opt.json)
    io.out(runJson(a, parts.localTime(c.result.start), c.ranFor));
  else  // the hop table as the window's Copy text shows it, a blank line, then the assessment
    io.out(lines((opt.names ? rowsTableWithNames(a.hops) : rowsTable(a.hops)) + "\n" + c.assessment, io));
  if (c.undelivered) return kExitNotDelivered;
  return a.verdict.kind == verdictKind::healthy ? kExitHealthy : kExitProblem;
}
