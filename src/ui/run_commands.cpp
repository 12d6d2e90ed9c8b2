#include "ui/run_commands.h"

#include "base/task.h"
#include "base/text.h"
#include "ui/run_wording.h"

reportDelivery windowDelivery(const Config& stored) {
  reportDelivery d = deliveryOf(stored);
  d.site.clear();
  d.program = "velqor-diagnostic-tool";
  return d;
}

void onButton(uiView& view, windowState& ws, const Config& stored, sharedState& s, const runStarter& start) {
  windowModel& m = ws.model;
  if (m.runGoingOn()) {
    s.requestStop();
    m.on(windowEvent::stopClicked);
    view.showControls(m.shown());
    return;
  }
  const auto refuse = [&](const std::string& why) {
    m.on(windowEvent::startRefused);
    view.setStatus(why);
    view.focusHost();
  };
  std::string host = text::trim(view.hostText());
  if (host.empty()) return refuse("Type a host/IP address to trace, then click Start.");
  const std::vector<std::string> entries = targetEntries(host);
  // A list without an entry, or an address no probe can go to (multicast, unspecified, link-local
  // without its interface), is refused here. A name is looked up by the run, off this thread.
  if (entries.empty() || (!needsLookup(entries.front()) && !parseTarget(entries.front(), stored.Family).refusal.empty()))
    return refuse("Could not resolve that address — check it and try again.");
  ws.lastHost = host;
  s.runStarting();
  view.resetGrid();
  view.setVerdict("");
  m.on(windowEvent::startAccepted);
  view.showControls(m.shown());
  // The run reads only its target (the first of the list), the family, the duration and the switches of
  // the lookups.
  start(runRequest{entries.front(), stored.Family, stored.Duration, stored.NoASN, stored.NoNames});
}

void onAssess(uiView& view, sharedState& s) {
  const std::string text = s.assessment();
  if (text.empty()) {
    view.setStatus("Run a test first — the assessment appears after it finishes.");
    return;
  }
  view.showAssessment(text);
}

assessmentSink windowAssessmentSink(sharedState& s) {
  return [&s](const std::function<std::string()>& build) { s.storeAssessment([&] { return text::crlf(build()); }); };
}

namespace {

windowSink sinkOf(sharedState& s) {
  return {[&s](const std::string& t) { s.setStatusSafe(t); }, [&s](const std::string& t) { s.setVerdictSafe(t); },
          [&s] { s.allowStop(); }, [&s](std::vector<rowData> rows) { s.setRowsSafe(std::move(rows)); },
          [&s] { return s.stopRequested(); }};
}

// Runs the body on a worker of its own; without one, reports it the way a run that ended at once would.
template <typename Body>
void startTask(Body body, sharedState& s) {
  if (!startDetached(std::move(body))) {
    s.setStatusSafe("Could not start the run.");
    s.markDoneSafe();
  }
}

// A run task's body, then what follows the run; however it ended, the window learns that it did.
template <typename Body>
void asTask(sharedState& s, const afterRun& after, Body body) {
  try {
    body();
    if (after)
      if (const std::string line = after(); !line.empty()) s.setStatusSafe(line);
  } catch (...) {
  }
  s.markDoneSafe();
}

}  // namespace

void runTaskBody(const runRequest& req, const runServices& svc, sharedState& s, const afterRun& after) {
  asTask(s, after, [&] { runDiagnostic(windowCallbacks(sinkOf(s)), req, svc); });
}

void startRunTask(runRequest req, runServices svc, sharedState& s, afterRun after) {
  startTask([req = std::move(req), svc = std::move(svc), &s, after = std::move(after)] { runTaskBody(req, svc, s, after); },
            s);
}

void runBothTaskBody(const runRequest& req, const bothServices& svc, sharedState& s, const afterRun& after) {
  windowBothSink sink{sinkOf(s), [&s](bool v6, const std::string& address, std::vector<rowData> rows) {
                        s.setFamilyRowsSafe(v6, address, std::move(rows));
                      }};
  asTask(s, after, [&] {
    const bothEnd ended = runBothFamilies(windowBothCallbacks(std::move(sink)), req, svc);
    // A family that could not be measured still gives a comparison; with neither, the status that
    // says why stays.
    if (ended.both && (ended.v4 == runEnd::reported || ended.v6 == runEnd::reported)) {
      runProgress done;
      done.stage = runStage::done;
      s.setStatusSafe(runStatusText(done));
    }
  });
}

void startBothTask(runRequest req, bothServices svc, sharedState& s, afterRun after) {
  startTask([req = std::move(req), svc = std::move(svc), &s, after = std::move(after)] { runBothTaskBody(req, svc, s, after); },
            s);
}

std::function<void(const familyComparison&)> windowComparisonSink(sharedState& s) {
  return [&s](const familyComparison& c) {
    s.setComparisonSafe(comparisonText(c));
    s.setVerdictSafe(comparisonVerdict(c));
  };
}
