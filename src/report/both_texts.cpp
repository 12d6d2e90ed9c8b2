/*
 * Joins the results of an IPv4 and an IPv6 run into one plain text or a list of marked-up
 * messages. Two joiners, one for each form, take a function that renders one family's part and
 * call it for IPv4, then IPv6. A family without an analysis gets a fixed sentence instead, so the
 * rendering functions may rely on having one. Heading addresses come from the comparison, the
 * family texts from the runs.
 */
#include "report/both_texts.h"

#include "base/text.h"
#include "report/loss_explain.h"
#include "report/quality.h"
#include "report/texts.h"

namespace {

// "<b>IPv4</b>\n…\n\n<b>IPv6</b>\n…": a part of each family, escaped, under its name.
std::string perFamily(const familyRunText& v4, const familyRunText& v6,
                      const std::function<std::string(const analysisResult&)>& part) {
  std::string out;
  for (const auto& [name, run] : {std::pair{"IPv4", &v4}, std::pair{"IPv6", &v6}}) {
    if (!out.empty()) out += "\n\n";
    // The part is escaped here, so the function passed in must return plain text; escaping it
    // there as well would show the entities to the reader.
    out += std::string("<b>") + name + "</b>\n" + esc(run->analysis ? part(*run->analysis) : kNotMeasured);
  }
  return out;
}

}  // namespace

std::string familyHeading(bool v6, const std::optional<ipAddr>& address) {
  return std::string(v6 ? "IPv6" : "IPv4") + (address ? text::kDash + ipaddr::format(*address) : "");
}

std::string bothText(const familyRunText& v4, const familyRunText& v6, const familyComparison& c,
                     const std::function<std::string(const familyRunText&)>& part) {
  std::string out;
  // Pairs each run with its own side of the comparison, which supplies the address even when the
  // run has no analysis.
  for (const auto& [six, run, facts] : {std::tuple{false, &v4, &c.v4}, std::tuple{true, &v6, &c.v6}})
    out += familyHeading(six, facts->address) + "\n" + (run->analysis ? part(*run) : std::string(kNotMeasured) + "\n") +
           "\n";
  return out + kComparedHeading + "\n" + comparisonText(c);
}

std::string buildBothAssessText(const familyRunText& v4, const familyRunText& v6, const familyComparison& c) {
  // Dereferencing the analysis is sound because bothText calls the part only for a family that has
  // one.
  return bothText(v4, v6, c,
                  [](const familyRunText& r) { return buildAssessText(*r.analysis, r.start, r.ranFor); });
}

std::vector<std::string> buildBothMessages(const familyRunText& v4, const familyRunText& v6, const familyComparison& c,
                                           const std::string& target, const std::string& hostName,
                                           const wallTime& start, std::chrono::nanoseconds elapsed,
                                           const std::string& site) {
  std::vector<std::string> msgs;
  const auto verdict = [](const familyRunText& r) {
    return r.analysis ? esc(verdictLine(*r.analysis)) : std::string(kNotMeasured);
  };
  msgs.push_back(summaryHead(hostName, target, start, elapsed, site) + "IPv4: " + verdict(v4) +
                 "\nIPv6: " + verdict(v6) + "\n\n" + esc(comparisonLine(c)));
  // Both tables are gathered unescaped and escaped once below, inside a single pre block that
  // keeps their columns aligned.
  std::string tables;
  for (const auto& [six, run, facts] : {std::tuple{false, &v4, &c.v4}, std::tuple{true, &v6, &c.v6}})
    tables += (tables.empty() ? "" : "\n") + familyHeading(six, facts->address) + "\n" +
              (run->analysis ? rowsTable(run->analysis->hops) : std::string(kNotMeasured) + "\n");
  msgs.push_back("<pre>" + esc(tables) + "</pre>");
  msgs.push_back(cappedLossMessage("<b>Loss analysis (per hop)</b>\n" +
                                   perFamily(v4, v6, [](const analysisResult& a) { return lossExplainRows(a.hops); })));
  msgs.push_back("<b>Connection quality</b>\n" +
                 perFamily(v4, v6, [](const analysisResult& a) { return qualitySummary(a.hops, a.targetSpec); }) +
                 "\n\n<b>Recommendation</b>\n" +
                 perFamily(v4, v6, [](const analysisResult& a) { return recommendFor(a.verdict); }));
  // The comparison's trailing white space is dropped, as nothing follows it in this last message.
  msgs.push_back("<b>IPv4 and IPv6 compared</b>\n" + esc(text::trimRight(comparisonText(c))));
  return msgs;
}
