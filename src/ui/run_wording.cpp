#include "ui/run_wording.h"

#include "base/text.h"
#include "config/duration.h"

std::string runStatusText(const runProgress& p) {
  switch (p.stage) {
    case runStage::resolving:
      return "Resolving " + p.target + "…";
    case runStage::sweeping: {
      const std::string running = "Running…  " + durationText::format(p.elapsed) + " / " +
                                  durationText::format(p.duration) + "   —   target " + p.target + "   (";
      if (p.hop1Sent < kProbesBeforeStop)
        return running + "Stop unlocks after " + std::to_string(kProbesBeforeStop) + " sent: " +
               std::to_string(p.hop1Sent) + "/" + std::to_string(kProbesBeforeStop) + ")";
      return running + "click Stop to send now)";
    }
    case runStage::analysing:
      return "Analyzing…";
    case runStage::done:
      return "Done. Edit the Host and click Start to run again.";
    case runStage::unresolved:
      return "Could not resolve " + p.target + ".";
    case runStage::noIcmp:
      break;
  }
  // Where the system gives no ICMPv6 prober (Wine has no Icmp6CreateFile), an IPv6 run ends with its own.
  return p.destination && !p.destination->v4 ? "ICMPv6 is not available on this computer." : "ICMP init failed.";
}

std::string assessmentLine(const analysisResult& a) {
  return "Assessment:  " + verdictLine(a);
}

std::string unresolvedVerdict(const runProgress& p) {
  return verdictText({verdictKind::unknown}) + text::kDash + "could not resolve " + p.target;
}

runCallbacks windowCallbacks(windowSink sink) {
  runCallbacks cb;
  cb.onProgress = [sink](const runProgress& p) {
    if (p.stage == runStage::sweeping && p.hop1Sent >= kProbesBeforeStop) sink.allowStop();
    if (p.stage == runStage::unresolved) sink.verdict(unresolvedVerdict(p));
    sink.status(runStatusText(p));
  };
  cb.onRows = sink.rows;
  cb.onAnalysed = [sink](const analysisResult& a) { sink.verdict(assessmentLine(a)); };
  cb.shouldStop = sink.shouldStop;
  return cb;
}
