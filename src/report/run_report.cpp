/*
 * Takes a measured run to everything that leaves it: the enriched and judged rows, the stored
 * assessment, the chat messages with their picture, and the JSON document. The outside effects go
 * through the functions in reportServices, while this code decides their order and what is
 * skipped. analyseRun has to come first, because the reports read the verdict and detail it fills
 * in; the handOver functions bind both steps to a run as callbacks.
 */
#include "report/run_report.h"

#include "base/text.h"
#include "base/version.h"
#include "report/run_json.h"

#include "report/analysis.h"
#include "report/both_texts.h"
#include "report/report_timeline.h"
#include "report/texts.h"

void analyseRun(analysisResult& analysis, bool noASN, addressBook& book, const reportServices& svc) {
  svc.enrich(analysis.hops, noASN);
  analyze(analysis, book);
}

reportDelivery deliveryOf(const Config& cfg) {
  // Filled by position, and all five are strings, so a swapped pair would still compile. The
  // program name is left for the caller.
  return {cfg.TGToken, cfg.TGChat, cfg.Site, "", cfg.Reporter};
}

namespace {

// Posts the messages, then the picture of a run's hop as a photo, each followed by the pause.
void deliver(const std::vector<std::string>& messages, const sweepOutcome& pictured, const std::string& caption,
             const reportDelivery& delivery, const reportServices& svc) {
  if (delivery.token.empty() || delivery.chat.empty()) return;
  const auto delivered = [&svc](const std::string& why) {
    if (!why.empty() && svc.deliveryFailed) svc.deliveryFailed(why);
  };
  for (const auto& m : messages) {
    // A failed post is reported and the loop goes on, with the same pause, so one refused message
    // does not hold back the rest.
    delivered(svc.send(delivery.token, delivery.chat, m));
    svc.sleep(kMessagePause);
  }
  if (!svc.timelinePng || !svc.sendPhoto) return;
  const auto picture = reportTimeline(pictured);
  if (!picture) return;
  const std::string png = svc.timelinePng(*picture);
  if (png.empty()) return;
  delivered(svc.sendPhoto(delivery.token, delivery.chat, caption, png));
  svc.sleep(kMessagePause);
}

reportEnvelope envelopeOf(const reportDelivery& delivery, const sweepOutcome& run) {
  // A collector takes a reporter of 1 to 255 bytes.
  std::string reporter = text::trim(delivery.reporter.empty() ? run.hostName : delivery.reporter);
  if (reporter.empty()) reporter = "unknown";
  return {newReportId(), delivery.program, appVersion, text::cutBytes(reporter, 255)};
}

familyRunText textOf(const sweepOutcome* run, const reportServices& svc) {
  if (!run) return {};
  // Holds a pointer into the run, so the run must outlive the result.
  return {&run->analysis, svc.localTime(run->start), run->elapsed()};
}

}  // namespace

void reportBothRuns(const sweepOutcome* v4, const sweepOutcome* v6, const reportDelivery& delivery,
                    const reportServices& svc) {
  const familyComparison c = compareFamilies(factsOf(v4), factsOf(v6));
  if (svc.comparisonMade) svc.comparisonMade(c);
  const familyRunText t4 = textOf(v4, svc), t6 = textOf(v6, svc);
  // The builder refers to local variables, so the sink has to call it before this function
  // returns.
  svc.storeAssessment([&] { return buildBothAssessText(t4, t6, c); });
  const sweepOutcome* first = v4 ? v4 : v6;
  // With neither family measured, the comparison and the assessment are still handed on above, but
  // there is nothing to send or document.
  if (!first) return;
  const std::string target = first->analysis.targetSpec;
  // The longer of the two counts: 60 s for IPv4 and 75 s for IPv6 gives 75 s.
  const auto elapsed = std::max(v4 ? v4->elapsed() : std::chrono::nanoseconds(0),
                                v6 ? v6->elapsed() : std::chrono::nanoseconds(0));
  const auto messages =
      buildBothMessages(t4, t6, c, target, first->hostName, svc.localTime(first->start), elapsed, delivery.site);
  // The picture of the family the comparison points at, else IPv4's.
  const bool six = c.kind == comparisonKind::ipv6AtFault || c.kind == comparisonKind::ipv6Unreachable || !v4;
  // The test of v6 covers a comparison that points at IPv6 without an IPv6 run; the picture is
  // then IPv4's.
  const sweepOutcome* shown = six && v6 ? v6 : first;
  deliver(messages, *shown,
          timelineCaption(shown->analysis) + (shown->analysis.targetAddress && !shown->analysis.targetAddress->v4
                                                  ? " (IPv6)"
                                                  : " (IPv4)"),
          delivery, svc);
  if (svc.documentMade)
    svc.documentMade(bothJson(target, t4, t6, c, svc.localTime(first->start), elapsed, envelopeOf(delivery, *first)));
}

void reportRun(const sweepOutcome& run, const reportDelivery& delivery, const reportServices& svc) {
  const wallTime start = svc.localTime(run.start);
  svc.storeAssessment([&] { return buildAssessText(run.analysis, start, run.elapsed()); });
  // Measured now, after the assessment: the summary may show a later time than the assessment.
  auto messages = buildMessages(run.analysis, run.hostName, start, run.elapsed(), delivery.site);
  deliver(messages, run, timelineCaption(run.analysis), delivery, svc);
  if (svc.documentMade) svc.documentMade(runJson(run.analysis, start, run.elapsed(), envelopeOf(delivery, run)));
}

void handOverToReport(runServices& run, std::shared_ptr<addressBook> book, reportServices report,
                      reportDelivery delivery) {
  // The callback holds the book by shared pointer, so the book lives as long as the run can call
  // it; two families handed the same book record into one.
  run.analyse = [book, report](analysisResult& a, bool noASN) { analyseRun(a, noASN, *book, report); };
  run.report = [report, delivery = std::move(delivery)](const sweepOutcome& out) { reportRun(out, delivery, report); };
}

void handOverBothToReport(bothServices& run, std::shared_ptr<addressBook> book, reportServices report,
                          reportDelivery delivery) {
  handOverToReport(run.v4, book, report, delivery);
  handOverToReport(run.v6, book, report, delivery);
  // The move has to stay after the two calls above, which still copy delivery.
  run.reportBoth = [report, delivery = std::move(delivery)](const sweepOutcome* v4, const sweepOutcome* v6) {
    reportBothRuns(v4, v6, delivery, report);
  };
}
