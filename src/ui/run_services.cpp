#include "ui/run_services.h"

#include "ownership/asn.h"
#include "platform/host.h"
#include "platform/local_time.h"
#include "report/analysis.h"
#include "report/telegram.h"
#include "report/texts.h"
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
  s.analyze = [](analysisResult& r) { analyze(r); };
  s.setStopAllowed = [] {
    auto& st = shared();
    std::lock_guard<std::mutex> lock(st.uiMu);
    st.stopAllowed = true;
  };
  s.storeAssessment = [](const analysisResult& r, const std::vector<rowData>& rows,
                         std::chrono::system_clock::time_point start, std::chrono::nanoseconds elapsed) {
    wallTime local = platform::localTimeOf(start);
    auto& st = shared();
    // Built under the lock, so the window never sees a half-finished run's text.
    std::lock_guard<std::mutex> lock(st.uiMu);
    st.assessText = buildAssessText(r, rows, local, elapsed);
  };
  s.buildMessages = [](const analysisResult& r, const std::vector<rowData>& rows, const std::string& hostName,
                       std::chrono::system_clock::time_point start, const Config& cfg,
                       std::chrono::nanoseconds elapsed) {
    return buildMessages(r, rows, hostName, platform::localTimeOf(start), elapsed, cfg);
  };
  s.send = [](const std::string& token, const std::string& chat, const std::string& message) {
    sendTelegram(token, chat, message);  // a failed delivery is not reported anywhere
  };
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
