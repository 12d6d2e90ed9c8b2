#include "engine/run.h"

#include <optional>
#include <thread>

#include "config/duration.h"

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
    svc.labelOwners(rows, req.noASN);
    return rows;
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
};

}  // namespace

runEnd runDiagnostic(const runCallbacks& cb, const runRequest& req, const runServices& svc) {
  // Cleared first, so no way out leaves the last run's probes for this one's readers.
  const std::shared_ptr<runHistory> history = svc.history ? svc.history : std::make_shared<runHistory>();
  history->clear();
  std::string hostName = svc.hostName ? svc.hostName() : "";
  const auto start = svc.clock.now();
  const auto startWall = svc.clock.wallNow();
  const tinfo& target = req.target;
  if (target.primary.empty()) {
    cb.onVerdict(verdictText({verdictKind::unknown}) + text::kDash + "could not resolve " + target.spec);
    cb.onStatus("Could not resolve " + target.spec + ".");
    return runEnd::unresolved;
  }
  ipAddr destination = ipaddr::parse(target.primary).value_or(ipAddr{});
  destination.zone = target.zone;
  // Closed, by its destruction, on every way out of the run, an exception included.
  const openedProber opened = svc.icmp(destination);
  if (!opened.prober) {
    cb.onStatus(destination.v4 ? "ICMP init failed." : kNoIcmp6Status);
    return runEnd::noIcmp;
  }
  sweeper sw{cb, req, svc, *opened.prober, destination, {}, 0, *history, start};
  const std::string durText = durationText::format(req.duration);

  // The end is compared as elapsed time against the duration, so a huge duration cannot overflow the clock.
  while (svc.clock.now() - start < req.duration) {
    if (cb.shouldStop()) break;
    const auto sweepStart = svc.clock.now();
    int candidate = sw.sweep();
    int64_t n = sw.records.empty() ? 0 : sw.records[0].sent;
    const std::string running = "Running…  " + durationText::format(svc.clock.now() - start) + " / " + durText +
                                "   —   target " + target.spec + "   (";
    if (n < kProbesBeforeStop) {
      cb.onStatus(running + "Stop unlocks after " + std::to_string(kProbesBeforeStop) + " sent: " + std::to_string(n) +
                  "/" + std::to_string(kProbesBeforeStop) + ")");
    } else {
      svc.setStopAllowed();
      cb.onStatus(running + "click Stop to send now)");
    }
    const auto spent = svc.clock.now() - sweepStart;
    if (spent < seconds(1)) svc.clock.sleepFor(seconds(1) - spent);
    sw.destTTL = candidate;
  }

  cb.onStatus(kAnalyzingStatus);
  // Past the destination's final TTL lie only records of sweeps before the shorter path was known:
  // when the destination's reply at its real TTL is lost in the first sweep, the sweep goes on and
  // meets the destination one TTL further. Kept, that record of a few probes, all answered, would
  // stand for the destination in the verdict, the grade and the loss explanation.
  if (sw.destTTL > 0 && sw.records.size() > static_cast<size_t>(sw.destTTL)) sw.records.resize(sw.destTTL);
  sweepOutcome out;
  out.analysis.targetSpec = target.spec;
  out.analysis.targetIPs = target.ips;
  out.analysis.targetAddress = target.primary;
  out.analysis.reached = sw.destTTL > 0;
  out.analysis.hops = hopRunToStats(sw.records);
  out.analysis.shortQuotes = sw.shortQuotes;
  out.hostName = hostName;
  out.start = startWall;
  out.elapsed = [&] { return svc.clock.now() - start; };
  out.histories = history->copyAll();
  svc.analyse(out.analysis, req.noASN);
  // Built once more after the lookups of the analysis: owners learned since then show.
  std::vector<rowData> finalRows = sw.labelledRows();
  cb.onRows(finalRows);
  cb.onVerdict("Assessment:  " + verdictLine(out.analysis));
  svc.report(out, finalRows);
  cb.onStatus("Done. Edit the Host and click Start to run again.");
  return runEnd::reported;
}
