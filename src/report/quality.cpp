/*
 * Grades a connection by what the last replying hop shows, and words the advice for a verdict.
 * gradeQuality takes loss, latency and jitter from that one row, grades each by fixed bounds and
 * joins them into an overall sentence, which qualitySummary prints with the figures. recommendFor
 * stands apart: it goes by the verdict kind alone and does not look at the grades.
 */
#include "report/quality.h"

#include "base/numfmt.h"
#include "report/analysis.h"

std::string gradeText(grade g) {
  switch (g) {
    case grade::good:
      return "GOOD";
    case grade::fair:
      return "FAIR";
    case grade::poor:
      break;
  }
  return "POOR";
}

// Both bounds belong to the better grade: with 60 and 120 for latency, 60 ms is good, 120 ms is
// fair and 120.1 ms is poor.
grade gradeOf(double v, double good, double fair) {
  if (v <= good) return grade::good;
  if (v <= fair) return grade::fair;
  return grade::poor;
}

std::optional<qualityGrades> gradeQuality(const std::vector<rowData>& rows) {
  const int last = lastResponding(rows);
  if (last < 0) return std::nullopt;
  const rowData& end = rows[static_cast<size_t>(last)];
  qualityGrades g;
  // Kept so that qualitySummary prints its figures from the very row that was graded.
  g.row = static_cast<size_t>(last);
  g.latency = gradeOf(end.avg, 60, 120);
  g.jitter = gradeOf(end.jit, 10, 30);
  // Loss grades by lower bounds, the other two by upper bounds.
  g.loss = end.loss >= 5 ? grade::poor : end.loss >= kLossyPercent ? grade::fair : grade::good;

  // Tested from worst to best, with jitter weighing less than the others: poor jitter alone lowers
  // the result to FAIR, not POOR. With no loss, 45 ms latency and 35 ms jitter, the first test
  // fails and the second gives FAIR.
  if (g.loss == grade::poor || g.latency == grade::poor)
    g.overall = "POOR — noticeably degraded; expect slow loading, call drops, and lag.";
  else if (g.loss == grade::fair || g.latency == grade::fair || g.jitter == grade::poor)
    g.overall = "FAIR — usable for browsing/streaming, but video calls and gaming may stutter.";
  else if (g.jitter == grade::fair)
    g.overall = "GOOD for browsing/streaming; gaming and video calls may feel slightly inconsistent (jitter).";
  else
    g.overall = "GOOD — stable for browsing, streaming, video calls, and gaming.";
  return g;
}

std::string qualitySummary(const std::vector<rowData>& rows, const std::string& target) {
  const auto g = gradeQuality(rows);
  if (!g) return "No replies received — connection quality cannot be measured.";
  // The grades rest on the unrounded values, so an average of 60.4 ms is shown as 60 ms but graded
  // FAIR.
  const rowData& end = rows[g->row];
  return "Real end-to-end loss: " + numfmt::fixed(end.loss, 1) + "% (" + gradeText(g->loss) + ")\nLatency to " +
         target + ": avg " + numfmt::fixed(end.avg, 0) + " ms, best " + numfmt::fixed(end.best, 0) + " ms, worst " +
         numfmt::fixed(end.worst, 0) + " ms (" + gradeText(g->latency) + ")\nJitter: " + numfmt::fixed(end.jit, 1) +
         " ms (" + gradeText(g->jitter) + ")\nOverall: " + g->overall;
}

std::string recommendFor(const verdictKey& key) {
  switch (key.kind) {
    case verdictKind::client:
      return "Check the customer's premises first: re-test on a WIRED (LAN cable) connection, reboot/replace the "
             "router, check cabling and WiFi signal. Escalating to the ISP will not fix loss that starts at the "
             "customer's own equipment.";
    case verdictKind::healthy:
      return "No action needed — the path is clean. If the customer still reports slowness, the issue is "
             "likely the device, an app/server, or WiFi coverage, not the line.";
    case verdictKind::home:
      // The operator is named by its configured name in the verdict but always Velqor in the advice.
      return "The problem is inside the Velqor network — check the identified hop's interface counters, "
             "utilization, and links on our side, then re-test.";
    case verdictKind::isp:
      return "Escalate to the upstream ISP with this report — include the hop where the loss begins and "
             "the end-to-end loss figure.";
    case verdictKind::transit:
      return "The problem is in a transit network between the ISP and the destination — escalate to the "
             "upstream with this report; rerouting may be needed.";
    case verdictKind::destination:
      return "The problem is at the destination's side. Verify with a TCP/app-level test; if confirmed, nothing "
             "on the client or ISP side will fix it.";
    // These kinds point to no place to act on, so they share the closing advice with any kind that
    // has no case above.
    case verdictKind::special:
    case verdictKind::unknown:
      break;
  }
  return "Could not localize the problem — re-run the test (wired, if possible) and compare results.";
}
