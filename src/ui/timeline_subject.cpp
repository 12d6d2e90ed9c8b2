/*
 * Turns a hop number and the run's rows into what the timeline window shows, and that into its
 * caption.
 */
#include "ui/timeline_subject.h"

#include "base/numfmt.h"
#include "base/text.h"
#include "report/texts.h"

timelineSubject subjectOf(const std::vector<rowData>& rows, int hop) {
  timelineSubject s;
  s.hop = hop;
  s.address = "*";
  // Hops count from 1, rows from 0: hop 7 is rows[6]. A hop outside the rows keeps "*" and no
  // names.
  if (hop >= 1 && static_cast<size_t>(hop) <= rows.size()) {
    const rowData& r = rows[static_cast<size_t>(hop) - 1];
    s.address = hostText(r);
    s.name = r.name;
    s.owner = r.owner;
    if (r.responders.size() > 1)
      for (const auto& x : r.responders)
        s.responders.push_back(ipaddr::format(x.addr) + (x.name.empty() ? "" : " (" + x.name + ")") + text::kDash +
                               numfmt::integer(x.recv) + (x.recv == 1 ? " answer" : " answers") + ", best " +
                               ms(x.best) + " ms, avg " + ms(x.avg) + " ms, worst " + ms(x.worst) + " ms");
  }
  // With 12 rows, hop 7 is compared with hop 12, and hop 12 itself with none.
  if (!rows.empty() && static_cast<size_t>(hop) != rows.size()) s.comparisonHop = static_cast<int>(rows.size());
  return s;
}

std::string captionOf(const timelineSubject& s) {
  return "Hop " + std::to_string(s.hop) + " timeline — " + s.address + (s.name.empty() ? "" : " (" + s.name + ")");
}
