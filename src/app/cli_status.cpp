/*
 * Builds the progress text and the strings that redraw it in place; nothing is written here, so
 * the caller must print what each call returns.
 */
#include "app/cli_status.h"

#include "base/numfmt.h"
#include "base/text.h"
#include "config/duration.h"
#include "report/texts.h"

std::string cliStatusLine(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds duration,
                          const std::vector<rowData>& rows) {
  std::string line = durationText::format(elapsed) + " / " + durationText::format(duration);
  line += "   hop 1: " + numfmt::integer(rows.empty() ? 0 : rows.front().sent) + " sent";
  // The worst hop: the most loss, then the slowest.
  const rowData* worst = nullptr;
  for (const auto& r : rows) {
    if (!r.hasR) continue;
    // Strict comparisons keep the earlier hop on a full tie. 20% loss at 5 ms outranks 10% at 90
    // ms.
    if (!worst || r.loss > worst->loss || (r.loss == worst->loss && r.avg > worst->avg)) worst = &r;
  }
  if (worst) {
    line += "   worst: hop " + numfmt::integer(worst->nr) + " " + hostText(*worst) + " " + numfmt::fixed(worst->loss, 1) +
            "% loss, avg " + ms(worst->avg) + " ms";
  }
  return line;
}

std::string statusLine::replaceWith(const std::string& text) {
  const size_t w = text::width(text);
  std::string out = "\r" + text;
  // Going from width 10 to 7, three spaces cover the old tail, and the text is repeated so the
  // cursor ends right after it.
  if (w < shownWidth_) out += std::string(shownWidth_ - w, ' ') + "\r" + text;
  shownWidth_ = w;
  return out;
}

std::string statusLine::clear() {
  if (shownWidth_ == 0) return {};
  std::string out = "\r" + std::string(shownWidth_, ' ') + "\r";
  shownWidth_ = 0;
  return out;
}
