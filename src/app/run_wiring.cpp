/*
 * Fills the service structs of a run and of its report with functions that call the real system.
 * Both run builders go the same way: systemParts makes the run's half, systemReportServices the
 * report's half, the extra callbacks are set, and a hand-over call joins the two. The report
 * services are moved into that call, so every callback has to be set before it. collectorOf stands
 * apart and only turns settings into a collector link.
 */
#include "app/run_wiring.h"

#include <thread>

#include "base/version.h"
#include "ownership/asn.h"
#include "platform/host.h"
#include "platform/local_time.h"
#include "report/telegram.h"
#include "ui/timeline_image.h"

reportServices systemReportServices(assessmentSink keep, std::function<void(const std::string&)> failed) {
  reportServices r;
  r.enrich = [](std::vector<rowData>& hops, bool noASN) {
    asnCacheMap cache;  // one per run: an address is looked up once per run
    enrich(hops, cache, noASN);
  };
  r.localTime = [](std::chrono::system_clock::time_point t) { return platform::localTimeOf(t); };
  r.storeAssessment = std::move(keep);
  r.send = [](const std::string& token, const std::string& chat, const std::string& message) {
    return sendTelegram(token, chat, message);
  };
  r.timelinePng = [](const timelinePicture& p) { return timelinePng(p); };
  r.sendPhoto = [](const std::string& token, const std::string& chat, const std::string& caption,
                   const std::string& png) { return sendTelegramPhoto(token, chat, caption, png); };
  r.deliveryFailed = std::move(failed);
  // Blocks the calling thread for the whole time, so the thread that runs the report waits with
  // it.
  r.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
  return r;
}

namespace {

// The run's own parts, without its report.
runServices systemParts(appContext& ctx, std::shared_ptr<runHistory> history) {
  runServices s;
  s.icmp = openSystemProber;
  s.clock = systemClock();
  s.hostName = [] { return platform::hostName(); };
  s.resolve = [](const std::string& entry, addressChoice family) { return parseTarget(entry, family); };
  // The capture holds its own copy of ctx.owners, as the next one does of ctx.names, so neither
  // function refers to ctx later. The lambdas are not mutable, so labelOwners and nameHops must be
  // callable on const objects.
  s.labelOwners = [owners = ctx.owners](std::vector<rowData>& rows, bool noASN) { owners.labelOwners(rows, noASN); };
  s.nameHops = [names = ctx.names](std::vector<rowData>& rows) { names.nameHops(rows); };
  s.history = std::move(history);
  return s;
}

}  // namespace

runServices systemRunServices(appContext& ctx, reportDelivery delivery, assessmentSink keep,
                              std::function<void(const std::string&)> failed,
                              std::function<void(const std::string&)> document) {
  runServices s = systemParts(ctx, ctx.history);
  reportServices report = systemReportServices(std::move(keep), std::move(failed));
  // An empty function is passed on as empty, which stands for no receiver.
  report.documentMade = std::move(document);
  handOverToReport(s, ctx.addresses, std::move(report), std::move(delivery));
  return s;
}

bothServices systemBothServices(appContext& ctx, reportDelivery delivery, assessmentSink keep,
                                std::function<void(const std::string&)> failed,
                                std::function<void(const familyComparison&)> compared,
                                std::function<void(const std::string&)> document) {
  // The braces fill the members in the order they are declared, so that order decides which run
  // gets history6. The third member starts out value-initialised.
  bothServices b{systemParts(ctx, ctx.history), systemParts(ctx, ctx.history6), {}};
  // One set of report services is built for the two runs, so they share the same keep and failed
  // callbacks.
  reportServices report = systemReportServices(std::move(keep), std::move(failed));
  report.comparisonMade = std::move(compared);
  report.documentMade = std::move(document);
  handOverBothToReport(b, ctx.addresses, std::move(report), std::move(delivery));
  return b;
}

collectorLink collectorOf(const Config& cfg, const std::string& program) {
  collectorLink link;
  link.url = cfg.CollectURL;
  link.token = cfg.CollectToken;
  link.enrollKey = cfg.EnrollKey;
  link.state = programStateFolder();
  link.program = program;
  link.version = appVersion;
  // A reporter named in the settings wins; an empty one falls back to this machine's host name.
  link.reporter = cfg.Reporter.empty() ? platform::hostName() : cfg.Reporter;
  return link;
}
