#include "report/run_report.h"

#include "report/analysis.h"
#include "report/report_timeline.h"
#include "report/texts.h"

void analyseRun(analysisResult& analysis, bool noASN, addressBook& book, const reportServices& svc) {
  svc.enrich(analysis.hops, noASN);
  analyze(analysis, book);
}

reportDelivery deliveryOf(const Config& cfg) {
  return {cfg.TGToken, cfg.TGChat, cfg.Site};
}

void reportRun(const sweepOutcome& run, const reportDelivery& delivery, const reportServices& svc) {
  const wallTime start = svc.localTime(run.start);
  svc.storeAssessment([&] { return buildAssessText(run.analysis, start, run.elapsed()); });
  // Measured now, after the assessment: the summary may show a later time than the assessment.
  auto messages = buildMessages(run.analysis, run.hostName, start, run.elapsed(), delivery.site);
  if (delivery.token.empty() || delivery.chat.empty()) return;
  const auto delivered = [&svc](const std::string& why) {
    if (!why.empty() && svc.deliveryFailed) svc.deliveryFailed(why);
  };
  for (const auto& m : messages) {
    delivered(svc.send(delivery.token, delivery.chat, m));
    svc.sleep(kMessagePause);
  }
  if (!svc.timelinePng || !svc.sendPhoto) return;
  auto picture = reportTimeline(run);
  if (!picture) return;
  const std::string png = svc.timelinePng(*picture);
  if (png.empty()) return;
  delivered(svc.sendPhoto(delivery.token, delivery.chat, timelineCaption(run.analysis), png));
  svc.sleep(kMessagePause);
}

void handOverToReport(runServices& run, std::shared_ptr<addressBook> book, reportServices report,
                      reportDelivery delivery) {
  run.analyse = [book, report](analysisResult& a, bool noASN) { analyseRun(a, noASN, *book, report); };
  run.report = [report, delivery = std::move(delivery)](const sweepOutcome& out) { reportRun(out, delivery, report); };
}
