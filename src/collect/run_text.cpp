/*
 * Parses the stored report again on each call and lays out the first run whose family matches; a
 * body that cannot be read gives nothing, just as a missing family does.
 */
#include "collect/run_text.h"

#include "collect/report_doc.h"
#include "report/quality.h"
#include "report/texts.h"

std::optional<runTexts> runTextsOf(const std::string& body, const std::string& family) {
  const readResult r = readReport(body);
  if (!r.doc) return std::nullopt;
  for (const reportRun& run : r.doc->runs) {
    if (run.family != family) continue;
    runTexts t;
    t.table = rowsTable(run.rows);
    t.assessment = assessLayout({run.target, stampText(run.start), run.duration, r.doc->version, run.verdictText,
                                 qualitySummary(run.rows, run.target), run.lossExplanation, run.recommendation});
    // The comparison belongs to the whole document, so either family's run gets the same text.
    t.comparison = r.doc->comparison;
    t.startLocal = stampText(run.start) + " " + offsetText(run.start);
    return t;
  }
  return std::nullopt;
}
