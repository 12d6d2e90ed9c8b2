#include "engine/run.h"

#include <optional>
#include <thread>

using namespace std::chrono;

runClock systemClock() {
  return {[] { return steady_clock::now(); }, [](nanoseconds d) { std::this_thread::sleep_for(d); },
          [] { return system_clock::now(); }};
}

namespace {

struct sweeper {
  const runCallbacks& cb;
  const runRequest& req;
  const runServices& svc;
  echoProber& prober;
  ipAddr destination;
  std::vector<hopRun> records;
  int destTTL = 0;
  runHistory& history;
  steady_clock::time_point start;
  int64_t shortQuotes = 0;

  std::vector<rowData> labelledRows() const {
    std::vector<rowData> rows = buildRowsFromRun(records);
    label(rows);
    return rows;
  }

  void label(std::vector<rowData>& rows) const {
    svc.labelOwners(rows, req.noASN);
    if (svc.nameHops && !req.noNames) svc.nameHops(rows);
  }

  // One pass from TTL 1 up; returns the destination TTL candidate for the next sweep.
  int sweep() {
    int limit = destTTL > 0 ? destTTL : kMaxTTL;
    int candidate = destTTL;
    int misses = 0;
    for (int k = 1; k <= limit; k++) {
      if (cb.shouldStop()) break;
      const double sentAtMs = duration<double, std::milli>(svc.clock.now() - start).count();
      probeResult p = probeHop(prober, destination, k, kProbeTimeoutMs);
      // Stopped while this probe waited: without an answer in its time it was not lost, the user ended
      // the run. It counts neither as sent nor as lost.
      if (!p.answered && cb.shouldStop()) break;
      if (p.shortQuote) shortQuotes++;
      history.add(k, sentAtMs, p.success ? std::optional<double>(p.rttPreciseMs) : std::nullopt);
      if (records.size() < static_cast<size_t>(k)) records.resize(k);
      recordProbe(records[k - 1], p.addr, p.rttPreciseMs, p.success);
      const bool fromDest = p.addr && *p.addr == destination;
      if (p.success) {
        if (fromDest && (candidate == 0 || candidate > k)) candidate = k;
        misses = 0;
      } else {
        misses++;
      }
      cb.onRows(labelledRows());
      // Any reply from the destination's own address ends the sweep, an unreachable report included.
      if (fromDest) break;
      if (candidate == 0 && misses >= kMissesToEnd && k >= kMissesToEnd) break;
    }
    return candidate;
  }

  int64_t hop1Sent() const { return records.empty() ? 0 : records[0].sent; }

  // Sweeps once a second until the time is up or a stop is asked, telling the progress after each.
  void sweepFor(runProgress& progress) {
    progress.stage = runStage::sweeping;
    // Compared as elapsed time against the duration, so a huge duration cannot overflow the clock.
    while (svc.clock.now() - start < req.duration) {
      if (cb.shouldStop()) break;
      const auto sweepStart = svc.clock.now();
      const int candidate = sweep();
      progress.elapsed = svc.clock.now() - start;
      progress.hop1Sent = hop1Sent();
      cb.onProgress(progress);
      const auto spent = svc.clock.now() - sweepStart;
      if (spent < seconds(1)) svc.clock.sleepFor(seconds(1) - spent);
      destTTL = candidate;
    }
  }

  // What the sweeps leave: the final rows of the records worth keeping.
  analysisResult result(const tinfo& target) {
    // Past the destination's final TTL lie only records of sweeps before the shorter path was known:
    // when the destination's reply at its real TTL is lost in the first sweep, the sweep goes on and
    // meets the destination one TTL further. Kept, that record of a few probes, all answered, would
    // stand for the destination in the verdict, the grade and the loss explanation.
    if (destTTL > 0 && records.size() > static_cast<size_t>(destTTL)) records.resize(destTTL);
    analysisResult a;
    a.targetSpec = target.spec;
    a.targetIPs = target.ips;
    a.targetAddress = target.primary;
    a.reached = destTTL > 0;
    a.shortQuotes = shortQuotes;
    a.hops = buildRowsFromRun(records);
    return a;
  }
};

// The target's addresses, looked up where the entry is a name.
tinfo resolveTarget(const runCallbacks& cb, const runRequest& req, const runServices& svc, runProgress& progress) {
  if (req.resolved) return *req.resolved;
  if (needsLookup(req.target)) {
    progress.stage = runStage::resolving;
    cb.onProgress(progress);
  }
  return svc.resolve ? svc.resolve(req.target, req.family) : parseTarget(req.target, req.family);
}

}  // namespace

runEnd runDiagnostic(const runCallbacks& cb, const runRequest& req, const runServices& svc) {
  // Cleared first, so no way out leaves the last run's probes for this one's readers.
  const std::shared_ptr<runHistory> history = svc.history ? svc.history : std::make_shared<runHistory>();
  history->clear();
  runProgress progress;
  progress.target = req.target;
  progress.duration = req.duration;
  const tinfo target = resolveTarget(cb, req, svc, progress);
  progress.target = target.spec;
  std::string hostName = svc.hostName ? svc.hostName() : "";
  const auto start = svc.clock.now();
  const auto startWall = svc.clock.wallNow();
  if (!target.primary) {
    progress.stage = runStage::unresolved;
    progress.refusal = target.refusal;
    cb.onProgress(progress);
    return runEnd::unresolved;
  }
  progress.destination = target.primary;
  // Closed, by its destruction, on every way out of the run, an exception included.
  const openedProber opened = svc.icmp(*target.primary);
  if (!opened.prober) {
    progress.stage = runStage::noIcmp;
    cb.onProgress(progress);
    return runEnd::noIcmp;
  }
  sweeper sw{cb, req, svc, *opened.prober, *target.primary, {}, 0, *history, start};
  sw.sweepFor(progress);

  progress.stage = runStage::analysing;
  cb.onProgress(progress);
  sweepOutcome out;
  out.analysis = sw.result(target);
  analysisResult& a = out.analysis;
  out.hostName = hostName;
  out.start = startWall;
  out.elapsed = [&] { return svc.clock.now() - start; };
  out.histories = history->copyAll();
  svc.analyse(a, req.noASN);
  // Labelled after the analysis: the operator's addresses its lookups learned show as its own.
  sw.label(a.hops);
  cb.onRows(a.hops);
  cb.onAnalysed(a);
  svc.report(out);
  progress.stage = runStage::done;
  progress.elapsed = svc.clock.now() - start;
  cb.onProgress(progress);
  return runEnd::reported;
}
