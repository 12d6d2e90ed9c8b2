#include "report/timeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numfmt.h"

namespace {

// Sizes at 96 DPI, in pixels.
constexpr double kFontPx = 12;
constexpr double kTitleBandPx = 28;
constexpr double kNoteLinePx = 16;
constexpr double kLeftMarginPx = 64;   // room for "5000 ms"
constexpr double kRightMarginPx = 24;  // room for half of the last time label
constexpr double kStripGapPx = 4;
constexpr double kStripPx = 14;
constexpr double kLabelBandPx = 20;
constexpr double kBottomPadPx = 4;
constexpr double kTextGapPx = 6;
constexpr double kTimeLabelGapPx = 64;     // between time ticks: "1m30s" with room to spare
constexpr double kLatencyLabelGapPx = 20;  // between latency ticks
constexpr double kSliceMinPx = 8;
constexpr double kProbeHalfPx = 2;  // a single probe's mark and loss bar are this far either side of its time

// A fresh run still shows a few seconds rather than a plot stretched over one probe; no run is longer
// than ten years, and the ticks and slices stay few even for absurd times.
constexpr double kMinSpanMs = 10000;
constexpr double kMaxSpanMs = 3650 * 86400000.0;
// Round trips above this are not ICMP answers; the scale stops growing there.
constexpr double kMaxLatencyTopMs = 1e9;

constexpr int64_t kTimeSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                  600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

// The series 1, 2, 5, 10, 20, 50, ...; whole numbers stay exact as doubles.
struct roundNumber {
  int digit = 1;
  double power = 1;
  double value() const { return digit * power; }
  void next() {
    if (digit == 5) power *= 10;
    digit = digit == 1 ? 2 : digit == 2 ? 5 : 1;
  }
};

// The smallest round step of at least minMs, in whole seconds; beyond a day: 2, 5, 10, 20, ... days.
int64_t roundTimeStepSeconds(double minMs) {
  for (int64_t s : kTimeSteps)
    if (static_cast<double>(s) * 1000 >= minMs) return s;
  roundNumber days;
  while (days.value() * 86400000 < minMs) days.next();
  return static_cast<int64_t>(days.value()) * 86400;
}

// 1, 2 or 5 times a power of ten, at least 1 ms, at or above the largest round trip.
roundNumber latencyTop(double largestMs) {
  roundNumber top;
  while (top.value() < largestMs && top.value() < kMaxLatencyTopMs) top.next();
  return top;
}

double clampTo(double v, double lo, double hi) {
  return std::max(lo, std::min(v, hi));
}

// The picture's mapping from history values to pixels.
struct scales {
  rectPx plot;
  double timeMaxMs = 0;
  double latencyTopMs = 0;

  double x(double ms) const { return plot.left + clampTo(ms / timeMaxMs, 0, 1) * plot.width(); }
  double y(double ms) const { return plot.bottom - clampTo(ms / latencyTopMs, 0, 1) * plot.height(); }
  // The pixels of an entry's time: a few around a probe, or its bucket's range; inside the plot.
  std::pair<double, double> span(const historyEntry& e, double bucketMs, double scale) const {
    if (bucketMs > 0) return {x(e.timeMs), x(e.timeMs + bucketMs)};
    const double mid = x(e.timeMs), half = kProbeHalfPx * scale;
    return {std::max(plot.left, mid - half), std::min(plot.right, mid + half)};
  }
};

timelineAxis timeAxis(const scales& sc, double labelY, double scale) {
  timelineAxis axis;
  axis.max = sc.timeMaxMs;
  const double intervals = std::max(1.0, std::floor(sc.plot.width() / (kTimeLabelGapPx * scale)));
  const int64_t stepSeconds = roundTimeStepSeconds(axis.max / intervals);
  axis.step = static_cast<double>(stepSeconds) * 1000;
  for (int64_t s = 0; static_cast<double>(s) * 1000 <= axis.max; s += stepSeconds) {
    const double ms = static_cast<double>(s) * 1000;
    axis.ticks.push_back({ms, sc.x(ms), {elapsedLabel(s), sc.x(ms), labelY, textAlign::centre}});
  }
  return axis;
}

// The densest round step whose labels do not crowd. Steps are kept in tenths so tick values come out
// exact: 3 * 2 / 10 is 0.6.
timelineAxis latencyAxis(const scales& sc, const roundNumber& top, double labelX, double scale) {
  timelineAxis axis;
  axis.max = top.value();
  const double tenths[3][3] = {{2, 5, 10}, {5, 10, 20}, {10, 50, 50}};  // per top digit 1, 2, 5
  const double* candidates = tenths[top.digit == 1 ? 0 : top.digit == 2 ? 1 : 2];
  double stepTenths = candidates[2] * top.power;
  for (int i = 2; i >= 0; i--) {
    const double st = candidates[i] * top.power;
    if (st / 10 / axis.max * sc.plot.height() >= kLatencyLabelGapPx * scale) stepTenths = st;
  }
  axis.step = stepTenths / 10;
  const int decimals = axis.step < 1 ? 1 : 0;
  for (int64_t n = 0; static_cast<double>(n) * stepTenths <= axis.max * 10; n++) {
    const double ms = static_cast<double>(n) * stepTenths / 10;
    std::string label = numfmt::fixed(ms, n == 0 ? 0 : decimals);
    if (ms == axis.max) label += " ms";
    axis.ticks.push_back({ms, sc.y(ms), {label, labelX, sc.y(ms), textAlign::right}});
  }
  return axis;
}

void addMarks(std::vector<latencyMark>& marks, const probeHistory& h, bool faint, const scales& sc, double scale) {
  for (const historyEntry& e : h.entries()) {
    if (e.answered() == 0) continue;
    auto [left, right] = sc.span(e, h.bucketMs(), scale);
    marks.push_back({left, right, sc.y(e.minMs), sc.y(e.avgMs()), sc.y(e.maxMs), faint});
  }
}

// Never "0%" or "100%" unless it is so: "<0.1%", "0.5%", "9.9%", "12%", "99%", "100%".
std::string percentLabel(double percent) {
  if (percent < 0.05) return "<0.1%";
  if (percent < 10) return numfmt::fixed(percent, 1) + "%";
  return numfmt::integer(static_cast<int64_t>(percent)) + "%";
}

// Slices of a round width no narrower than the buckets; a bucket counts in the slice holding its middle.
std::vector<lossSlice> lossSlices(const probeHistory& h, const scales& sc, double scale) {
  std::vector<lossSlice> slices;
  if (h.entries().empty()) return slices;
  const double most = std::max(1.0, std::floor(sc.plot.width() / (kSliceMinPx * scale)));
  const double sliceMs = static_cast<double>(roundTimeStepSeconds(std::max(sc.timeMaxMs / most, h.bucketMs()))) * 1000;
  const size_t count = static_cast<size_t>(std::min(h.spanMs(), sc.timeMaxMs) / sliceMs) + 1;
  slices.resize(count);
  for (const historyEntry& e : h.entries()) {
    const double at = e.timeMs + h.bucketMs() / 2;
    lossSlice& s = slices[std::min(count - 1, static_cast<size_t>(at / sliceMs))];
    s.sent += e.sent;
    s.lost += e.lost;
  }
  for (size_t i = 0; i < count; i++) {
    lossSlice& s = slices[i];
    s.left = sc.x(static_cast<double>(i) * sliceMs);
    s.right = sc.x(static_cast<double>(i + 1) * sliceMs);
    if (s.lost == 0) continue;
    const double share = static_cast<double>(s.lost) / static_cast<double>(s.sent);
    s.percent = share * 100;
    // The square root spreads the low percentages, where a path's trouble usually starts.
    s.intensity = 0.2 + 0.8 * std::sqrt(share);
    s.label = percentLabel(s.percent);
  }
  return slices;
}

double largestRtt(const probeHistory* h) {
  double most = 0;
  if (h)
    for (const historyEntry& e : h->entries())
      if (e.answered() > 0) most = std::max(most, e.maxMs);
  return most;
}

}  // namespace

std::string elapsedLabel(int64_t seconds) {
  if (seconds == 0) return "0";
  const int64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  std::string out;
  if (h > 0) out += numfmt::integer(h) + "h";
  if (m > 0) out += numfmt::integer(m) + "m";
  if (s > 0) out += numfmt::integer(s) + "s";
  return out;
}

timelinePicture layoutTimeline(const probeHistory& hop, const probeHistory* comparison, const hopTitle& title,
                               const pictureSize& size) {
  timelinePicture p;
  const double scale = size.scale > 0 && std::isfinite(size.scale) ? size.scale : 1.0;
  p.width = std::max(0, size.width);
  p.height = std::max(0, size.height);
  p.scale = scale;
  p.fontPx = kFontPx * scale;
  const double notesPx = kNoteLinePx * static_cast<double>(title.notes.size());
  p.margins = {kLeftMarginPx * scale, (kTitleBandPx + notesPx) * scale, kRightMarginPx * scale,
               (kStripGapPx + kStripPx + kLabelBandPx + kBottomPadPx) * scale};
  // A picture smaller than its margins keeps an empty plot rather than an inside-out one.
  p.plot.left = p.margins.left;
  p.plot.top = p.margins.top;
  p.plot.right = std::max(p.plot.left, p.width - p.margins.right);
  p.plot.bottom = std::max(p.plot.top, p.height - p.margins.bottom);
  p.strip = {p.plot.left, p.plot.bottom + kStripGapPx * scale, p.plot.right,
             p.plot.bottom + (kStripGapPx + kStripPx) * scale};

  std::string titleText = "Hop " + numfmt::integer(title.hop) + "  " + title.address;
  if (!title.owner.empty()) titleText += " — " + title.owner;
  p.title = {titleText, kTextGapPx * scale, kTitleBandPx * scale / 2, textAlign::left};
  for (size_t i = 0; i < title.notes.size(); i++)
    p.notes.push_back({title.notes[i], kTextGapPx * scale,
                       (kTitleBandPx + kNoteLinePx * (static_cast<double>(i) + 0.5) - kTextGapPx / 2) * scale,
                       textAlign::left});
  const double labelX = p.plot.left - kTextGapPx * scale;
  p.stripLabel = {"loss", labelX, (p.strip.top + p.strip.bottom) / 2, textAlign::right};

  scales sc;
  sc.plot = p.plot;
  // Whole seconds: the last sweep of a 24-hour run starts a moment before its end, and the axis should
  // still end at "24h".
  const double latest = std::max(hop.spanMs(), comparison ? comparison->spanMs() : 0);
  sc.timeMaxMs = clampTo(std::ceil(latest / 1000) * 1000, kMinSpanMs, kMaxSpanMs);
  const roundNumber top = latencyTop(std::max(largestRtt(&hop), largestRtt(comparison)));
  sc.latencyTopMs = top.value();
  p.time = timeAxis(sc, p.strip.bottom + kLabelBandPx * scale / 2, scale);
  p.latency = latencyAxis(sc, top, labelX, scale);

  if (comparison) addMarks(p.marks, *comparison, true, sc, scale);
  addMarks(p.marks, hop, false, sc, scale);
  for (const historyEntry& e : hop.entries()) {
    if (e.lost == 0) continue;
    auto [left, right] = sc.span(e, hop.bucketMs(), scale);
    p.lost.push_back({left, right, e.lost, e.sent});
  }
  p.slices = lossSlices(hop, sc, scale);
  return p;
}
