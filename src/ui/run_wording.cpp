#include "ui/run_wording.h"

#include <mutex>
#include <optional>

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

std::string comparisonVerdict(const familyComparison& c) {
  return "Assessment:  " + comparisonLine(c);
}

namespace {

constexpr const char* kStatusSeparator = "   —   ";

// What the window knows of a run of both families, told from two tasks at once.
struct bothWording {
  explicit bothWording(windowBothSink s) : sink(std::move(s)), single(windowCallbacks(sink.one)) {}

  const windowBothSink sink;
  const runCallbacks single;  // a run of one family's own words
  std::mutex mu;
  bool both = false;
  std::string onlyNote;      // a host of one family
  std::string address[2];    // each family's probed address
  std::optional<runProgress> last[2];
  std::string endedEarly[2];  // the status that ended a family's run before its sweeps

  // Still probing: told its progress, not ended early, not yet through its sweeps.
  bool sweeping(int f) const {
    return last[f] && endedEarly[f].empty() && last[f]->stage == runStage::sweeping;
  }

  // The line from what both families told last; called with mu held.
  std::string statusLocked() const {
    // The family still sweeping (IPv4 first); once none is, the one that told anything (IPv4 first).
    const int f = sweeping(0) ? 0 : sweeping(1) ? 1 : last[0] ? 0 : 1;
    std::string line;
    if (last[f] && endedEarly[f].empty()) {
      runProgress p = *last[f];
      // A family's own report is only its half: the window is done when the report of both is.
      if (p.stage == runStage::done) p.stage = runStage::analysing;
      line = runStatusText(p);
    } else {
      line = endedEarly[f];
    }
    const int other = 1 - f;
    if (line.empty()) return endedEarly[other];  // the other family has told nothing yet
    if (!endedEarly[other].empty() && endedEarly[other] != line) line += kStatusSeparator + endedEarly[other];
    return line;
  }

  // Stop unlocks once every family that still may probe has sent its thirtieth probe to hop 1; one
  // that has told nothing yet is not there.
  bool stopAllowedLocked() const {
    bool any = false;
    for (int f = 0; f < 2; f++) {
      if (!endedEarly[f].empty()) continue;
      if (!last[f]) return false;
      any = true;
      if (last[f]->stage == runStage::sweeping && last[f]->hop1Sent < kProbesBeforeStop) return false;
    }
    return any;
  }

  void progress(bool v6, const runProgress& p) {
    std::unique_lock<std::mutex> lock(mu);
    if (!both) {
      lock.unlock();
      if (onlyNote.empty() || p.stage != runStage::sweeping) return single.onProgress(p);
      if (p.hop1Sent >= kProbesBeforeStop) sink.one.allowStop();
      return sink.one.status(runStatusText(p) + kStatusSeparator + onlyNote);
    }
    if (p.stage == runStage::noIcmp || p.stage == runStage::unresolved)
      endedEarly[v6] = runStatusText(p);
    else
      last[v6] = p;
    // Shown under the lock, so two families' lines reach the window in the order they were made.
    if (stopAllowedLocked()) sink.one.allowStop();
    sink.one.status(statusLocked());
  }

  void rows(bool v6, std::vector<rowData> r) {
    std::unique_lock<std::mutex> lock(mu);
    if (!both) {
      lock.unlock();
      return single.onRows(std::move(r));
    }
    const std::string at = address[v6];
    lock.unlock();
    sink.familyRows(v6, at, std::move(r));
  }

  void analysed(const analysisResult& a) {
    std::unique_lock<std::mutex> lock(mu);
    if (both) return;
    lock.unlock();
    single.onAnalysed(a);
  }
};

}  // namespace

bothCallbacks windowBothCallbacks(windowBothSink sink) {
  auto w = std::make_shared<bothWording>(std::move(sink));
  bothCallbacks cb;
  cb.onProgress = [w](bool v6, const runProgress& p) { w->progress(v6, p); };
  cb.onRows = [w](bool v6, std::vector<rowData> rows) { w->rows(v6, std::move(rows)); };
  cb.onAnalysed = [w](bool, const analysisResult& a) { w->analysed(a); };
  cb.shouldStop = w->sink.one.shouldStop;
  cb.oneFamilyOnly = [w](bool v6) {
    std::lock_guard<std::mutex> lock(w->mu);
    w->onlyNote = std::string("the host has ") + (v6 ? "IPv6" : "IPv4") + " addresses only";
  };
  cb.tracingBoth = [w](const ipAddr& v4, const ipAddr& v6) {
    std::lock_guard<std::mutex> lock(w->mu);
    w->both = true;
    w->address[0] = ipaddr::format(v4);
    w->address[1] = ipaddr::format(v6);
  };
  return cb;
}
