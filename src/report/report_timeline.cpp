/*
 * Builds a report's timeline picture from the history of the path's end hop, set beside that of
 * the hop where the trouble begins when that is another one.
 */
#include "report/report_timeline.h"

#include "report/texts.h"

std::optional<timelinePicture> reportTimeline(const sweepOutcome& run) {
  const auto& histories = run.histories;
  const analysisResult& a = run.analysis;
  // Without a hop that answered, the last hop probed: its picture is all loss, which is the finding.
  int64_t hop = a.endTTL > 0 ? a.endTTL : static_cast<int64_t>(histories.size());
  // Also catches empty histories, where hop is 0.
  if (hop < 1 || hop > static_cast<int64_t>(histories.size())) return std::nullopt;
  const probeHistory* comparison = nullptr;
  if (a.onsetTTL > 0 && a.onsetTTL != hop && a.onsetTTL <= static_cast<int64_t>(histories.size()))
    comparison = &histories[static_cast<size_t>(a.onsetTTL) - 1];
  const auto at = static_cast<size_t>(hop) - 1;
  hopTitle title{hop, "*", ""};
  // There may be fewer rows than histories; the title then keeps "*" for the address.
  if (at < a.hops.size()) {
    title.address = hostText(a.hops[at]);
    title.owner = a.hops[at].owner;
  }
  return layoutTimeline(histories[at], comparison, title, kReportPictureSize);
}

std::string timelineCaption(const analysisResult& analysis) {
  return "Timeline: " + analysis.targetSpec;
}
