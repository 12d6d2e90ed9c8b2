#include "ui/run_services.h"

#include "ownership/asn.h"
#include "platform/host.h"
#include "ui/shared_state.h"

runServices systemRunServices() {
  runServices s;
  s.icmp = systemIcmp();
  s.clock = systemClock();
  s.hostName = [] { return platform::hostName(); };
  s.enrich = [](std::vector<hopStat>& hops, bool noASN) {
    asnCacheMap cache;  // one per run: an address is looked up once per run
    enrich(hops, cache, noASN);
  };
  s.analyze = [](analysisResult&) {};
  s.setStopAllowed = [] {
    auto& st = shared();
    std::lock_guard<std::mutex> lock(st.uiMu);
    st.stopAllowed = true;
  };
  s.storeAssessment = [](const analysisResult&, const std::vector<rowData>&, std::chrono::system_clock::time_point,
                         std::chrono::nanoseconds) {
    auto& st = shared();
    std::lock_guard<std::mutex> lock(st.uiMu);
    st.assessText = "";
  };
  s.buildMessages = [](const analysisResult&, const std::vector<rowData>&, const std::string&,
                       std::chrono::system_clock::time_point, const Config&,
                       std::chrono::nanoseconds) { return std::vector<std::string>{}; };
  s.send = [](const std::string&, const std::string&, const std::string&) {};
  return s;
}

void runTaskBody(const Config& cfg, const runServices& svc) {
  runCallbacks cb{setStatusSafe, setRowsSafe, setVerdictSafe, stopRequested};
  try {
    runDiagnostic(cb, cfg, svc);
  } catch (...) {
    // The window must learn that the run ended, however it ended.
  }
  markDoneSafe();
}
