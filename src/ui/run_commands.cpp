#include "ui/run_commands.h"

#include "base/task.h"
#include "base/text.h"

void onButton(uiView& view, windowState& ws, const Config& stored, sharedState& s, const runStarter& start) {
  if (ws.running != 0) {
    {
      std::lock_guard<std::mutex> lock(s.uiMu);
      s.stopFlag = true;
    }
    view.setStartCaption("Stopping…");
    view.enable(control::startStop, false);
    return;
  }
  std::string host = text::trim(view.hostText());
  if (host.empty()) {
    view.setStatus("Type a host/IP address to trace, then click Start.");
    view.focusHost();
    return;
  }
  // Resolves names here, on the window thread, before any task starts.
  auto targets = parseTargets(host);
  if (targets.empty()) {
    view.setStatus("Could not resolve that address — check it and try again.");
    view.focusHost();
    return;
  }
  ws.lastHost = host;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    s.stopFlag = false;
    s.runDone = false;
    s.pendingRows = std::make_shared<const std::vector<rowData>>();
    s.pendingVerdict.clear();
  }
  ws.doneApplied = false;
  view.resetGrid();
  view.setVerdict("");
  ws.running = 1;
  view.enable(control::host, false);
  view.setStartCaption("Stop");
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    s.stopAllowed = false;
  }
  ws.stopEnabled = false;
  view.enable(control::startStop, false);
  view.enable(control::assess, false);
  Config cfg = stored;
  cfg.Targets = std::move(targets);
  cfg.Site.clear();  // runs from the window never carry a site label
  start(std::move(cfg));
}

void onAssess(uiView& view, sharedState& s) {
  std::string textCopy;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    textCopy = s.assessText;
  }
  if (textCopy.empty()) {
    view.setStatus("Run a test first — the assessment appears after it finishes.");
    return;
  }
  view.showAssessment(textCopy);
}

void runTaskBody(const Config& cfg, const runServices& svc, sharedState& s) {
  runCallbacks cb{[&s](const std::string& t) { s.setStatusSafe(t); },
                  [&s](std::vector<rowData> rows) { s.setRowsSafe(std::move(rows)); },
                  [&s](const std::string& t) { s.setVerdictSafe(t); }, [&s] { return s.stopRequested(); }};
  try {
    runDiagnostic(cb, cfg, svc);
  } catch (...) {
    // The window must learn that the run ended, however it ended.
  }
  s.markDoneSafe();
}

void startRunTask(Config cfg, runServices svc, sharedState& s) {
  if (!startDetached([cfg = std::move(cfg), svc = std::move(svc), &s] { runTaskBody(cfg, svc, s); })) {
    // No thread could be had: report it the way a run that ended at once would.
    s.setStatusSafe("Could not start the run.");
    s.markDoneSafe();
  }
}
