#include "app/cli_run.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/cli_status.h"
#include "base/text.h"
#include "config/duration.h"
#include "report/both_texts.h"
#include "report/run_json.h"
#include "report/texts.h"

using namespace std::chrono;

namespace {

// The texts are written with "\n"; out goes with this system's line ends.
std::string lines(const std::string& text, const commandIO& io) {
  return text::replaceAll(text, "\n", io.lineEnd);
}

// One run of the command, of one family or of both: what the runs and the report layer tell it, and its
// words for them. The runs of both families call it from two tasks at once.
struct commandSession {
  commandSession(const commandIO& io, nanoseconds duration) : io(io), duration(duration) {}

  const commandIO& io;
  const nanoseconds duration;
  runClock clock;
  std::mutex mu;
  std::optional<sweepOutcome> outcome[2];  // each family's run as the report step saw it (IPv4, IPv6)
  std::optional<familyComparison> comparison;
  std::string assessment;
  std::string document;  // the report document, as --json prints it and the collector gets it
  int64_t probed[2] = {0, 0};  // probes answered or lost so far
  bool undelivered = false;
  std::string icmpFailure;  // why the system allowed no probes, for the one line that says what to change
  runProgress ended;        // the last progress, which says why a run ended early
  statusLine status;
  steady_clock::time_point begun, lastShown;

  // Interrupted before any probe came back or was given up: there is nothing to analyse or report.
  bool nothingMeasured() const { return probed[0] + probed[1] == 0 && io.interrupted(); }

  void wrap(runServices& svc, bool v6) {
    svc.icmp = [open = svc.icmp, this](const ipAddr& destination) {
      openedProber opened = open(destination);
      std::lock_guard<std::mutex> lock(mu);
      if (!opened.prober) icmpFailure = opened.failure;
      return opened;
    };
    svc.analyse = [analyse = svc.analyse, this](analysisResult& a, bool noASN) {
      if (!nothingMeasured()) analyse(a, noASN);
    };
    svc.report = [report = svc.report, this, v6](const sweepOutcome& run) {
      if (nothingMeasured()) return;
      keep(run, v6);
      report(run);
    };
  }

  void keep(const sweepOutcome& run, bool v6) {
    std::lock_guard<std::mutex> lock(mu);
    outcome[v6] = run;
    outcome[v6]->elapsed = [ranFor = run.elapsed()] { return ranFor; };
  }

  bothCallbacks callbacks() {
    begun = clock.now();
    lastShown = begun - seconds(1);
    bothCallbacks cb;
    cb.onProgress = [this](bool, const runProgress& p) {
      std::lock_guard<std::mutex> lock(mu);
      ended = p;
      // The one phase without new rows: AS lookups and the report may take a few seconds.
      if (io.terminal && p.stage == runStage::analysing && !nothingMeasured()) io.out(status.replaceWith("Analyzing…"));
    };
    cb.onRows = [this](bool v6, std::vector<rowData> rows) {
      std::lock_guard<std::mutex> lock(mu);
      probed[v6] = 0;
      for (const rowData& r : rows) probed[v6] += r.sent;
      if (!io.terminal) return;
      const auto now = clock.now();
      if (now - lastShown < milliseconds(250)) return;  // a line a person can read, not one per probe
      lastShown = now;
      io.out(status.replaceWith(cliStatusLine(now - begun, duration, rows)));
    };
    cb.onAnalysed = [](bool, const analysisResult&) {};
    cb.shouldStop = io.interrupted;
    cb.oneFamilyOnly = [this](bool v6) {
      if (io.terminal) io.out(status.clear());
      io.err(std::string("velqor-diag: -46: the host has ") + (v6 ? "IPv6" : "IPv4") + " addresses only; " +
             (v6 ? "IPv6" : "IPv4") + " alone is traced\n");
    };
    return cb;
  }

  familyRunText textOf(bool v6, const commandParts& parts) const {
    if (!outcome[v6]) return {};
    return {&outcome[v6]->analysis, parts.localTime(outcome[v6]->start), outcome[v6]->elapsed()};
  }
};

int exitOf(const analysisResult& a) {
  return a.verdict.kind == verdictKind::healthy ? kExitHealthy : kExitProblem;
}

// What the command prints of a run of one family and of one of both, and how it exits.
int printOne(const commandSession& c, const cliOptions& opt, const commandIO& io) {
  const sweepOutcome& run = c.outcome[0] ? *c.outcome[0] : *c.outcome[1];
  const analysisResult& a = run.analysis;
  if (opt.json)
    io.out(c.document);
  else  // the hop table as the window's Copy text shows it, a blank line, then the assessment
    io.out(lines((opt.names ? rowsTableWithNames(a.hops) : rowsTable(a.hops)) + "\n" + c.assessment, io));
  return exitOf(a);
}

int printBoth(const commandSession& c, const cliOptions& opt, const commandParts& parts, const commandIO& io) {
  const familyRunText t4 = c.textOf(false, parts), t6 = c.textOf(true, parts);
  if (opt.json) {
    io.out(c.document);
  } else {
    io.out(lines(bothText(t4, t6, *c.comparison,
                          [&opt](const familyRunText& r) {
                            const auto& hops = r.analysis->hops;
                            return (opt.names ? rowsTableWithNames(hops) : rowsTable(hops)) + "\n" +
                                   buildAssessText(*r.analysis, r.start, r.ranFor);
                          }),
                 io));
  }
  // The worse of the two; a family not measured says nothing. A family that never reached the host is
  // a problem found, even where its own run, as a host that ignores pings, reads as healthy.
  int status = kExitHealthy;
  for (const auto& run : c.outcome)
    if (run) status = std::max(status, run->analysis.reached ? exitOf(run->analysis) : kExitProblem);
  return status;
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
  const std::vector<std::string> entries = targetEntries(opt.host);
  if (entries.empty()) return fail("could not resolve " + text::quote(opt.host));

  reportDelivery delivery = deliveryOf(stored);
  delivery.program = "velqor-diag";
  if (!opt.send) delivery.token = delivery.chat = "";
  commandSession c(io, duration);
  c.undelivered = opt.send && (delivery.token.empty() || delivery.chat.empty());
  if (c.undelivered)
    io.err("velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
  const assessmentSink keep = [&c](const std::function<std::string()>& build) { c.assessment = build(); };
  const auto failed = [&](const std::string& why) {
    std::lock_guard<std::mutex> lock(c.mu);
    io.err("velqor-diag: --send: " + why + "\n");
    c.undelivered = true;
  };
  const auto document = [&c](const std::string& doc) {
    std::lock_guard<std::mutex> lock(c.mu);
    c.document = doc;
  };
  const addressChoice family = opt.family.value_or(stored.Family);
  const runRequest req{entries.front(), family, duration, opt.noASN || stored.NoASN, opt.noNames || stored.NoNames};
  bothEnd ended;
  if (family == addressChoice::both) {
    bothServices b = parts.both(delivery, keep, failed, [&c](const familyComparison& f) { c.comparison = f; }, document);
    c.clock = b.v4.clock;
    c.wrap(b.v4, false);
    c.wrap(b.v6, true);
    b.reportBoth = [report = b.reportBoth, &c](const sweepOutcome* v4, const sweepOutcome* v6) {
      if (c.nothingMeasured()) return;
      for (const auto* run : {v4, v6})
        if (run) c.keep(*run, run == v6);
      report(v4, v6);
    };
    ended = runBothFamilies(c.callbacks(), req, b);
  } else {
    runServices svc = parts.services(delivery, keep, failed, document);
    c.clock = svc.clock;
    c.wrap(svc, false);
    const bothCallbacks cb = c.callbacks();
    ended.v4 = runDiagnostic({[&cb](const runProgress& p) { cb.onProgress(false, p); },
                              [&cb](std::vector<rowData> rows) { cb.onRows(false, std::move(rows)); },
                              [](const analysisResult&) {}, cb.shouldStop},
                             req, svc);
  }
  if (io.terminal) io.out(c.status.clear());
  // How the run of one family ended (the one that ran, where the host had one family only).
  const runEnd one = ended.both ? runEnd::reported : ended.v4 != runEnd::unresolved ? ended.v4 : ended.v6;
  if (one == runEnd::unresolved)
    return fail(c.ended.refusal.empty() ? "could not resolve " + text::quote(opt.host)
                                        : "cannot probe " + text::quote(opt.host) + ": " + c.ended.refusal);
  if (one == runEnd::noIcmp || (ended.v4 == runEnd::noIcmp && ended.v6 == runEnd::noIcmp))
    return fail("cannot send ICMP probes" + (c.icmpFailure.empty() ? std::string() : ": " + c.icmpFailure));
  if (c.nothingMeasured() || (!c.outcome[0] && !c.outcome[1])) return kExitInterrupted;

  const int status = ended.both ? printBoth(c, opt, parts, io) : printOne(c, opt, io);
  // After the output and Telegram: the operator's collector, when one is set.
  if (const std::string why = parts.collect ? parts.collect(c.document) : ""; !why.empty()) {
    io.err("velqor-diag: collector: " + why + "\n");
    return kExitNotDelivered;
  }
  return c.undelivered ? kExitNotDelivered : status;
}
