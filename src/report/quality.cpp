#include "report/quality.h"

#include "base/numfmt.h"
#include "report/analysis.h"

std::string grade(double v, double good, double fair) {
  if (v <= good) return "GOOD";
  if (v <= fair) return "FAIR";
  return "POOR";
}

std::optional<qualityGrades> gradeQuality(const std::vector<rowData>& rows) {
  const int last = lastResponding(rows);
  if (last < 0) return std::nullopt;
  const rowData& end = rows[static_cast<size_t>(last)];
  qualityGrades g;
  g.row = static_cast<size_t>(last);
  g.latency = grade(end.avg, 60, 120);
  g.jitter = grade(end.jit, 10, 30);
  // Loss grades by lower bounds, the other two by upper bounds.
  g.loss = end.loss >= 5 ? "POOR" : end.loss >= kLossyPercent ? "FAIR" : "GOOD";

  if (g.loss == "POOR" || g.latency == "POOR")
    g.overall = "POOR — noticeably degraded; expect slow loading, call drops, and lag.";
  else if (g.loss == "FAIR" || g.latency == "FAIR" || g.jitter == "POOR")
    g.overall = "FAIR — usable for browsing/streaming, but video calls and gaming may stutter.";
  else if (g.jitter == "FAIR")
    g.overall = "GOOD for browsing/streaming; gaming and video calls may feel slightly inconsistent (jitter).";
  else
    g.overall = "GOOD — stable for browsing, streaming, video calls, and gaming.";
  return g;
}

std::string qualitySummary(const std::vector<rowData>& rows, const std::string& target) {
  const auto g = gradeQuality(rows);
  if (!g) return "No replies received — connection quality cannot be measured.";
  const rowData& end = rows[g->row];
  return "Real end-to-end loss: " + numfmt::fixed(end.loss, 1) + "% (" + g->loss + ")\nLatency to " + target +
         ": avg " + numfmt::fixed(end.avg, 0) + " ms, best " + numfmt::fixed(end.best, 0) + " ms, worst " +
         numfmt::fixed(end.worst, 0) + " ms (" + g->latency + ")\nJitter: " + numfmt::fixed(end.jit, 1) + " ms (" +
         g->jitter + ")\nOverall: " + g->overall;
}

std::string recommendFor(const std::string& key, const std::string& homeKey) {
  if (key == "CLIENT")
    return "Check the customer's premises first: re-test on a WIRED (LAN cable) connection, reboot/replace the "
           "router, check cabling and WiFi signal. Escalating to the ISP will not fix loss that starts at the "
           "customer's own equipment.";
  if (key == "HEALTHY")
    return "No action needed — the path is clean. If the customer still reports slowness, the issue is "
           "likely the device, an app/server, or WiFi coverage, not the line.";
  // The operator is matched by its configured name but always named Velqor in the advice.
  if (!key.empty() && key == homeKey)
    return "The problem is inside the Velqor network — check the identified hop's interface counters, "
           "utilization, and links on our side, then re-test.";
  if (key == "ISP")
    return "Escalate to the upstream ISP with this report — include the hop where the loss begins and "
           "the end-to-end loss figure.";
  if (key == "TRANSIT")
    return "The problem is in a transit network between the ISP and the destination — escalate to the "
           "upstream with this report; rerouting may be needed.";
  if (key == "DESTINATION")
    return "The problem is at the destination's side. Verify with a TCP/app-level test; if confirmed, nothing on "
           "the client or ISP side will fix it.";
  return "Could not localize the problem — re-run the test (wired, if possible) and compare results.";
}
