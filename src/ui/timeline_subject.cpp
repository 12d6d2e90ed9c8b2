#include "ui/timeline_subject.h"

#include "report/texts.h"

timelineSubject subjectOf(const std::vector<rowData>& rows, int hop) {
  timelineSubject s;
  s.hop = hop;
  s.address = "*";
  if (hop >= 1 && static_cast<size_t>(hop) <= rows.size()) {
    const rowData& r = rows[static_cast<size_t>(hop) - 1];
    s.address = hostText(r);
    s.owner = r.owner;
  }
  if (!rows.empty() && static_cast<size_t>(hop) != rows.size()) s.comparisonHop = static_cast<int>(rows.size());
  return s;
}
