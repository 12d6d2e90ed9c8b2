/*
 * Builds the texts people read from a finished analysis: a plain-text assessment and a set of
 * Telegram messages in HTML. Both draw on the same verdict, quality, loss and advice functions,
 * and the table on rowCells. Text stays unescaped until a message is put together; there esc runs
 * once over each piece, and the tags are added around the result. Cutting counts bytes, padding
 * counts characters.
 */
#include "report/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/ipaddr.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "base/version.h"
#include "config/duration.h"
#include "report/loss_explain.h"
#include "report/quality.h"

namespace {

const char* const kEllipsis = "…";

std::string twoDigits(int v) {
  return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v);
}

std::string fourDigits(int v) {
  // The sign is set aside so that the zeros go between it and the digits: -33 becomes "-0033".
  std::string s = std::to_string(v < 0 ? -v : v);
  while (s.size() < 4) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

// "%Ns" and "%-Ns" with widths in characters.
std::string right(std::string_view s, size_t w) {
  return text::padLeft(s, w);
}
std::string left(std::string_view s, size_t w) {
  return text::padRight(s, w);
}

// Keeps at most `limit` bytes of an escaped text without leaving half a character or half an entity
// behind: Telegram refuses the whole message over a broken "&am".
std::string cutEscaped(std::string_view s, size_t limit) {
  std::string out = text::cutBytes(s, limit);
  // In escaped text each & opens an entity, so only the last one can be cut in half: "x &am"
  // becomes "x ".
  size_t amp = out.rfind('&');
  if (amp != std::string::npos && out.find(';', amp) == std::string::npos) out.resize(amp);
  return out;
}

}  // namespace

std::string ms(double x) {
  double r = std::round(x);  // halves away from zero
  // The cast to int64_t is defined only inside its range, which ends near 9.22e18; larger values,
  // infinities and NaN go to numfmt. Through the integer, -0.4 comes out as "0", not "-0".
  if (std::isfinite(r) && std::fabs(r) < 9.0e18) return std::to_string(static_cast<int64_t>(r));
  return numfmt::fixed(r, 0);
}

std::string trunc(std::string_view s, size_t n) {
  return text::cutBytes(s, n);
}

std::string hostText(const rowData& r) {
  return r.addr ? ipaddr::format(*r.addr) : "*";
}

// The order of the cells must match the headings and widths in table.
std::array<std::string, kRowCells> rowCells(const rowData& r) {
  auto time = [&](double v) { return r.hasR ? ms(v) : std::string("-"); };
  return {numfmt::integer(r.nr),
          hostText(r),
          r.owner,
          numfmt::fixed(r.loss, 1),
          numfmt::integer(r.sent),
          numfmt::integer(r.recv),
          time(r.best),
          time(r.avg),
          time(r.worst),
          time(r.last),
          r.hasR ? numfmt::fixed(r.jit, 1) : std::string("-")};
}

namespace {

// The table, with the Name column or without.
std::string table(const std::vector<rowData>& rows, bool names) {
  // Widths in columns; host and owner are cut to theirs and left-aligned, the rest right-aligned.
  std::array<size_t, kRowCells> widths = {3, 16, 24, 6, 5, 5, 5, 5, 5, 5, 5};
  size_t nameWidth = 4;
  // An address longer than its column (IPv6) widens the column: an address is never cut, nor a name.
  for (const auto& r : rows) {
    if (r.addr) widths[1] = std::max(widths[1], hostText(r).size());
    nameWidth = std::max(nameWidth, r.name.size());
  }
  auto line = [&](const std::array<std::string, kRowCells>& cells, const std::string& name) {
    std::string out;
    for (size_t i = 0; i < cells.size(); i++) {
      if (i > 0) out += " ";
      const bool text = i == 1 || i == 2;
      // Only the two text columns are cut, as a shortened number would be a wrong one. An owner
      // cut at 24 bytes can have fewer than 24 characters, and left fills it up again.
      out += text ? left(trunc(cells[i], widths[i]), widths[i]) : right(cells[i], widths[i]);
      // The name has no cell in the array; it is slipped in between host and owner here, for
      // heading and rows alike.
      if (i == 1 && names) out += " " + left(name, nameWidth);
    }
    return out + "\n";
  };
  std::string out = line({"Nr", "Hostname", "Owner / Network", "Loss%", "Sent", "Recv", "Best", "Avrg", "Worst", "Last",
                          "Jit"},
                         "Name");
  for (const auto& r : rows) out += line(rowCells(r), r.name);
  return out;
}

}  // namespace

std::string rowsTable(const std::vector<rowData>& rows) {
  return table(rows, false);
}

std::string rowsTableWithNames(const std::vector<rowData>& rows) {
  return table(rows, true);
}

std::string esc(std::string_view s) {
  // The ampersand first, so the entities written by the later steps are not escaped again.
  std::string out = text::replaceAll(s, "&", "&amp;");
  // "a<b&c" ends as "a&lt;b&amp;c". Quotes stay as they are, so the result fits between tags but
  // not inside an attribute.
  out = text::replaceAll(out, "<", "&lt;");
  return text::replaceAll(out, ">", "&gt;");
}

// isoTime replaces the space at position 10, so the date part must keep its ten characters.
std::string stampText(const wallTime& t) {
  return fourDigits(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " + twoDigits(t.hour) + ":" +
         twoDigits(t.minute) + ":" + twoDigits(t.second);
}

std::string offsetText(const wallTime& t) {
  int m = t.offsetMinutes;
  std::string sign = m < 0 ? "-" : "+";
  // The sign is taken off before dividing, as -330 minutes would otherwise leave a remainder of
  // -30; this way it becomes "-05:30", and -30 keeps its minus as "-00:30".
  if (m < 0) m = -m;
  return sign + twoDigits(m / 60) + ":" + twoDigits(m % 60);
}

std::string assessLayout(const assessParts& p) {
  std::string out = "VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n";
  out += std::string(60, '=') + "\n";
  out += "Target: " + p.target + "\nStart: " + p.start + "   Ran for: " + p.ranFor + "   (v" + p.version + ")\n\n";
  out += "OVERALL ASSESSMENT\n" + p.verdict + "\n\n";
  out += "CONNECTION QUALITY\n" + p.quality + "\n\n";
  out += "LOSS ANALYSIS (PER HOP)\n" + p.lossAnalysis + "\n\n";
  out += "RECOMMENDATION\n" + p.recommendation + "\n";
  return out;
}

std::string buildAssessText(const analysisResult& result, const wallTime& start, std::chrono::nanoseconds elapsed) {
  const std::vector<rowData>& rows = result.hops;
  return assessLayout({result.targetSpec, stampText(start), durationText::format(elapsed), appVersion,
                       verdictLine(result), qualitySummary(rows, result.targetSpec), lossExplainRows(rows),
                       recommendFor(result.verdict)});
}

std::string summaryHead(const std::string& hostName, const std::string& target, const wallTime& start,
                        std::chrono::nanoseconds elapsed, const std::string& site) {
  const std::string siteLine = site.empty() ? "" : "Site: " + esc(site) + "\n";
  return std::string("<b>Velqor Path Diagnostic</b> v") + appVersion + "\n" + siteLine + "Host: " + esc(hostName) +
         "\nTarget: " + esc(target) + "\nStart: " + stampText(start) + " " + offsetText(start) +
         "\nRan for: " + durationText::format(elapsed) + "\n\n";
}

std::vector<std::string> buildMessages(const analysisResult& result, const std::string& hostName, const wallTime& start,
                                       std::chrono::nanoseconds elapsed, const std::string& site) {
  const std::vector<rowData>& rows = result.hops;
  std::vector<std::string> msgs;
  msgs.reserve(4);

  msgs.push_back(summaryHead(hostName, result.targetSpec, start, elapsed, site) + esc(verdictLine(result)));

  // The table is escaped after its columns are laid out: in the other order "&amp;" would count as
  // five characters and shift them.
  msgs.push_back("<pre>" + esc(rowsTable(rows)) + "</pre>");

  // Escaping lengthens the text, a "<" to four bytes, so the cap is applied after it.
  msgs.push_back(cappedLossMessage("<b>Loss analysis (per hop)</b>\n" + esc(lossExplainRows(rows))));

  msgs.push_back("<b>Connection quality</b>\n" + esc(qualitySummary(rows, result.targetSpec)) +
                 "\n\n<b>Recommendation</b>\n" + esc(recommendFor(result.verdict)));
  return msgs;
}

std::string cappedLossMessage(std::string message) {
  // The ellipsis comes on top of the limit, so the result can be three bytes longer in UTF-8. The
  // cut looks for entities but not for tags; the heading's tags stay whole as long as the limit
  // lies beyond them.
  if (message.size() > kLossMessageLimit) message = cutEscaped(message, kLossMessageLimit) + kEllipsis;
  return message;
}
