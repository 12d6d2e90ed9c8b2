/*
 * Plays the network, the clock and the delivery services of a run from one scriptedPath, so that a
 * test can script hops and then check what was recorded. Opened probers pass each echo request to
 * the path's answer(), which logs it, asks the hop function for a reply and moves the fake time
 * on. The clock, the probe log and the report's sends and pauses share that one time, so their
 * timestamps can be compared. The probers, clocks and services built here refer back to the path,
 * which must outlive them.
 */
#include "support/scripted_path.h"

#include <cstring>

#include "ui/run_wording.h"

namespace testsupport {

namespace {

class scriptedProber : public echoProber {
 public:
  explicit scriptedProber(scriptedPath& path) : path_(path) {}
  ~scriptedProber() override { path_.closes++; }
  echoResult echo(const ipAddr&, int ttl, std::chrono::milliseconds limit) override { return path_.answer(ttl, limit); }

 private:
  scriptedPath& path_;
};

}  // namespace

proberOpener scriptedPath::opener() {
  // An attempt is counted even when createFailure makes it fail, so creates can exceed closes,
  // which counts destroyed probers.
  return [this](const ipAddr&) -> openedProber {
    creates++;
    if (!createFailure.empty()) return {nullptr, createFailure};
    return {std::make_unique<scriptedProber>(*this), ""};
  };
}

echoResult scriptedPath::answer(int ttl, std::chrono::milliseconds limit) {
  // Logged before the clock moves, so atMs is the time of sending, not of the answer.
  probes.push_back({ttl, nowMs()});
  if (perTtl_.size() <= static_cast<size_t>(ttl)) perTtl_.resize(ttl + 1);
  // The hop function gets the count before this probe: 0 for the first at a TTL, then 1, across
  // all sweeps.
  const scriptedReply r = hop(ttl, perTtl_[ttl]++);
  // Every request advances the fake clock by its answer's round trip, or by the whole time limit
  // when nothing answers.
  if (r.kind == echoKind::noAnswer || r.kind == echoKind::sendFailed) {
    // A failed send costs no time, unlike a silent hop, which uses up the whole limit.
    nowNs_ += std::chrono::nanoseconds(r.kind == echoKind::noAnswer ? limit : std::chrono::milliseconds(0)).count();
    return {r.kind};
  }
  const echoResult e{r.kind, ipaddr::parse(r.from), r.code, std::chrono::milliseconds(r.rttMs)};
  nowNs_ += std::chrono::nanoseconds(e.rtt).count();
  return e;
}

runClock scriptedPath::clock() {
  // Sleeping only adds to the fake time and returns at once; the wall clock stays at one fixed
  // instant however far the run gets.
  return {[this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nowNs_)); },
          [this](std::chrono::nanoseconds d) { nowNs_ += d.count(); },
          [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)); }};
}

scriptedReply router(int ttl, uint32_t rttMs) {
  return {echoKind::timeExceeded, "10.0." + std::to_string(ttl) + ".1", rttMs};
}

scriptedReply echoFrom(const std::string& dest, uint32_t rttMs) {
  return {echoKind::echoReply, dest, rttMs};
}

std::function<scriptedReply(int, int64_t)> simplePath(int destTTL, const std::string& dest, uint32_t rttMs) {
  return [=](int ttl, int64_t) { return ttl >= destTTL ? echoFrom(dest, rttMs) : router(ttl, rttMs); };
}

runCallbacks recorder::callbacks() {
  runCallbacks cb = windowCallbacks({[this](const std::string& s) { statuses.push_back(s); },
                                     [this](const std::string& v) { verdicts.push_back(v); }, [this] { stopAllowed++; },
                                     [this](std::vector<rowData> r) { rows.push_back(std::move(r)); },
                                     [this] { return stopWhen(); }});
  // The capture copies the window's handler before the assignment replaces it, so progress is both
  // recorded and still put into words.
  cb.onProgress = [this, worded = cb.onProgress](const runProgress& p) {
    progress.push_back(p);
    worded(p);
  };
  return cb;
}

reportServices scriptedReport(scriptedPath& path, assessmentSink keep, std::function<void(const std::string&)> failed) {
  reportServices r;
  r.deliveryFailed = std::move(failed);
  r.enrich = [](std::vector<rowData>&, bool) {};
  r.localTime = [](std::chrono::system_clock::time_point) { return wallTime{2026, 12, 15, 14, 3, 7, 120}; };
  r.storeAssessment = [&path, keep](const std::function<std::string()>& build) {
    path.assessment = build();
    // The sink gets a function that reads the path's assessment when called, so a later store
    // shows through it.
    if (keep) keep([&path] { return path.assessment; });
  };
  r.send = [&path](const std::string& token, const std::string& chat, const std::string& text) {
    // Recorded before the refusal is returned, so refused attempts are in sent as well.
    path.sent.push_back({token, chat, text, "", path.nowMs()});
    return path.refusal;
  };
  r.sendPhoto = [&path](const std::string& token, const std::string& chat, const std::string& caption,
                        const std::string& png) {
    path.sent.push_back({token, chat, caption, png, path.nowMs()});
    return path.refusal;
  };
  r.sleep = path.clock().sleepFor;
  return r;
}

runServices scriptedServices(scriptedPath& path, reportDelivery delivery, assessmentSink keep,
                             std::function<void(const std::string&)> failed) {
  runServices s;
  s.icmp = path.opener();
  s.clock = path.clock();
  s.hostName = [] { return std::string("test-host"); };
  s.labelOwners = [](std::vector<rowData>&, bool) {};
  s.resolve = [&path](const std::string& entry, addressChoice family) {
    if (!needsLookup(entry)) return parseTarget(entry, family);
    tinfo t;
    t.spec = entry;
    const auto it = path.names.find(entry);
    // An unknown name comes back with only its spec filled in.
    if (it == path.names.end()) return t;
    // "a,b": a name with several addresses
    std::vector<std::string> addrs;
    // For "a,b" the first pass takes "a" and sets from to 2, the second finds no comma, takes "b"
    // up to the size 3 and sets from to 4, which ends the loop.
    for (size_t from = 0; from <= it->second.size();) {
      const size_t comma = std::min(it->second.find(',', from), it->second.size());
      addrs.push_back(it->second.substr(from, comma - from));
      from = comma + 1;
    }
    chooseAddresses(t, addrs, family);
    return t;
  };
  s.analyse = [](analysisResult& r, bool) {
    r.verdict = {verdictKind::healthy};
    r.detail = "scripted";
  };
  s.report = [report = scriptedReport(path, std::move(keep), std::move(failed)), delivery = std::move(delivery)](
                 const sweepOutcome& run) { reportRun(run, delivery, report); };
  return s;
}

std::vector<std::vector<int>> sweepsOf(const std::vector<probeLog>& probes) {
  std::vector<std::vector<int>> out;
  for (const auto& p : probes) {
    // TTLs 1 2 3 1 2 give {1,2,3} and {1,2}; the empty check opens a first sweep when the log
    // doesn't start at TTL 1.
    if (p.ttl == 1 || out.empty()) out.emplace_back();
    out.back().push_back(p.ttl);
  }
  return out;
}

}  // namespace testsupport
