#include "support/scripted_path.h"

#include <cstring>

namespace testsupport {

icmpApi scriptedPath::api() {
  icmpApi a;
  a.IcmpCreateFile = [this]() -> icmpHandle {
    creates++;
    return failCreate ? kInvalidIcmpHandle : reinterpret_cast<icmpHandle>(this);
  };
  a.IcmpSendEcho = [this](icmpHandle, uint32_t, void*, uint16_t size, ipOptionInformation* opts, void* reply,
                          uint32_t replySize, uint32_t timeoutMs) -> uint32_t {
    if (size != kPayloadSize || replySize != kReplyBufferSize) return 0;
    int ttl = opts->Ttl;
    probes.push_back({ttl, nowMs()});
    if (perTtl_.size() <= static_cast<size_t>(ttl)) perTtl_.resize(ttl + 1);
    scriptedReply r = hop(ttl, perTtl_[ttl]++);
    if (!r.answered) {
      nowNs_ += int64_t(timeoutMs) * 1000000;
      return 0;
    }
    nowNs_ += int64_t(r.rttMs) * 1000000;
    icmpEchoReply e{};
    e.Address = ipTextToDWORD(r.from);
    e.Status = r.status;
    e.RoundTripTime = r.rttMs;
    std::memcpy(reply, &e, sizeof e);
    return 1;
  };
  a.IcmpCloseHandle = [this](icmpHandle) {
    closes++;
    return 1;
  };
  return a;
}

runClock scriptedPath::clock() {
  return {[this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nowNs_)); },
          [this](std::chrono::nanoseconds d) { nowNs_ += d.count(); },
          [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)); }};
}

scriptedReply router(int ttl, uint32_t rttMs) {
  return {true, "10.0." + std::to_string(ttl) + ".1", 11013, rttMs};
}

std::function<scriptedReply(int, int64_t)> simplePath(int destTTL, const std::string& dest, uint32_t rttMs) {
  return [=](int ttl, int64_t) { return ttl >= destTTL ? scriptedReply{true, dest, 0, rttMs} : router(ttl, rttMs); };
}

runCallbacks recorder::callbacks() {
  return {[this](const std::string& s) { statuses.push_back(s); },
          [this](std::vector<rowData> r) { rows.push_back(std::move(r)); },
          [this](const std::string& v) { verdicts.push_back(v); }, [this] { return stopWhen(); }};
}

reportServices scriptedReport(scriptedPath& path) {
  reportServices r;
  r.enrich = [](std::vector<hopStat>&, bool) {};
  r.localTime = [](std::chrono::system_clock::time_point) { return wallTime{2026, 12, 15, 14, 3, 7, 120}; };
  r.storeAssessment = [&path](const std::function<std::string()>& build) { path.assessment = build(); };
  r.send = [&path](const std::string& token, const std::string& chat, const std::string& text) {
    path.sent.push_back({token, chat, text, "", path.nowMs()});
  };
  r.sendPhoto = [&path](const std::string& token, const std::string& chat, const std::string& caption,
                        const std::string& png) { path.sent.push_back({token, chat, caption, png, path.nowMs()}); };
  r.sleep = path.clock().sleepFor;
  return r;
}

runServices scriptedServices(scriptedPath& path) {
  runServices s;
  s.icmp = path.api();
  s.clock = path.clock();
  s.hostName = [] { return std::string("test-host"); };
  s.labelOwners = [](std::vector<rowData>&, bool) {};
  s.setStopAllowed = [] {};
  s.analyse = [](analysisResult& r, bool) {
    r.verdict = "HEALTHY";
    r.detail = "scripted";
  };
  s.report = [report = scriptedReport(path)](const sweepOutcome& run, const std::vector<rowData>& rows,
                                             const Config& cfg) { reportRun(run, rows, cfg, report); };
  return s;
}

std::vector<std::vector<int>> sweepsOf(const std::vector<probeLog>& probes) {
  std::vector<std::vector<int>> out;
  for (const auto& p : probes) {
    if (p.ttl == 1 || out.empty()) out.emplace_back();
    out.back().push_back(p.ttl);
  }
  return out;
}

}  // namespace testsupport
