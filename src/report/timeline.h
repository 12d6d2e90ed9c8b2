// What the timeline picture of one hop shows and where, without a drawing API: latency marks and lost
// probes over the whole run, the loss strip under them, axes and title. The window and the PNG for the
// chat paint the same description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/history.h"

// Pixels of the picture as doubles: origin at the top-left corner, y grows downwards (as a bitmap); the
// painter rounds. Sizes at high DPI are the 96-DPI sizes times the scale.
struct rectPx {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// Distances from the picture's edges.
struct edgesPx {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct pictureSize {
  int width = 0;
  int height = 0;
  double scale = 1.0;  // 1.0 at 96 DPI
};

// The title's parts: "Hop 7  203.0.113.5 — Example Transit".
struct hopTitle {
  int64_t hop = 0;
  std::string address;
  std::string owner;               // empty: no dash and no owner
  std::vector<std::string> notes = {};  // lines under the title, each its own (a hop's responders)
};

// Colours by what they are for; the painter picks the actual colours. A text is drawn in `text`, an
// axis line in `axis`, a grid line at each tick across plot and strip in `grid`, the strip's background
// in `strip` blended towards `lost` by a slice's intensity.
enum class paintRole { mark, average, lost, strip, axis, grid, text, faint };

enum class textAlign { left, centre, right };

// A text whose vertical centre is at y; x is its left end, centre or right end.
struct textPx {
  std::string text;
  double x = 0, y = 0;
  textAlign align = textAlign::left;
};

struct axisTick {
  double value = 0;  // milliseconds: of elapsed time, or of round trip
  double pos = 0;    // x for the time axis, y for the latency axis
  textPx label;
};

struct timelineAxis {
  double max = 0;               // the far end, in milliseconds
  double step = 0;              // between ticks, in milliseconds
  std::vector<axisTick> ticks;  // from 0 up to at most max
};

// A probe (left and right a few pixels apart around its time, yMin = yAvg = yMax) or a bucket (its time
// range; a bar from yMin to yMax and a line at yAvg). yMin is the row of the smallest round trip, the
// lower end on screen. Range in `mark` and line in `average`, or both in `faint`. A day's buckets are
// narrower than a pixel: paint at least one.
struct latencyMark {
  double left = 0, right = 0;
  double yMin = 0, yAvg = 0, yMax = 0;
  bool faint = false;  // the comparison hop, drawn behind
};

// A lost probe, or a bucket with losses: drawn in `lost` across the plot's height.
struct lossBar {
  double left = 0, right = 0;
  int64_t lost = 0, sent = 0;
};

// One slice of the loss strip: its share of lost probes in `lost` over `strip`.
struct lossSlice {
  double left = 0, right = 0;
  int64_t sent = 0, lost = 0;  // sent 0: the hop was not probed then; leave the strip's background
  double percent = 0;
  double intensity = 0;  // 0 no loss ... 1 all lost; any loss is at least 0.2 so it shows
  std::string label;     // "<0.1%", "0.5%", "12%", "99%", "100%"; empty without loss
};

struct timelinePicture {
  double width = 0, height = 0, scale = 1;
  double fontPx = 0;  // text height
  edgesPx margins;    // around the plot
  rectPx plot;        // marks and loss bars, clipped to it
  rectPx strip;       // the loss strip, under the plot over the same time range
  textPx title;
  std::vector<textPx> notes;  // under the title, in the title band, which grows by a line for each
  textPx stripLabel;
  timelineAxis time;               // tick labels under the strip
  timelineAxis latency;            // tick labels left of the plot
  std::vector<latencyMark> marks;  // faint ones first, so drawing in order puts them behind
  std::vector<lossBar> lost;       // the hop's own only
  std::vector<lossSlice> slices;   // from 0 to the slice of the latest probe
};

// The picture of one hop, with the comparison hop (usually the destination) faint behind it when given.
// Time axis: from 0 to the latest probe of either history rounded up to a whole second (at least 10 s),
// ticks at the densest round step (1, 2, 5, 10, 15, 30 s; 1, 2, 5, 10, 15, 30 min; 1, 2, 3, 6, 12 h;
// 1, 2, 5, ... days) that leaves room for the labels. Its labels are the elapsed time in hours, minutes
// and seconds with zero parts left out: "0", "30s", "1m", "1m30s", "2h", "2h30m", "24h".
// Latency axis: from 0 to a round top (1, 2 or 5 times a power of ten, at least 1 ms) at or above the
// largest round trip of either history. Its labels are milliseconds, the unit on the top one: "0", "100",
// ..., "500 ms"; one decimal when the step is under 1 ms: "0", "0.2", ..., "1.0 ms".
// An empty history gives the title and the axes over an empty plot.
timelinePicture layoutTimeline(const probeHistory& hop, const probeHistory* comparison, const hopTitle& title,
                               const pictureSize& size);

// "0", "45s", "1m30s", "2h", "1h15m"
std::string elapsedLabel(int64_t seconds);
