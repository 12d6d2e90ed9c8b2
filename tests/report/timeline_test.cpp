#include "report/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>

namespace {

constexpr std::optional<double> kLost;
const pictureSize kSize{800, 300, 1.0};  // plot 712 x 230 px

// One probe a second, each a little after its sweep began, as the run sends them.
probeHistory everySecond(int seconds, const std::function<std::optional<double>(int)>& rtt) {
  probeHistory h;
  for (int s = 0; s < seconds; s++) h.add(s * 1000.0 + 137, rtt(s));
  return h;
}

// A history whose latest probe is at lastMs.
probeHistory spanning(double lastMs, double rtt = 10) {
  probeHistory h;
  h.add(0, rtt);
  h.add(lastMs, rtt);
  return h;
}

timelinePicture picture(const probeHistory& h, const probeHistory* comparison = nullptr, pictureSize size = kSize) {
  return layoutTimeline(h, comparison, {3, "192.0.2.1", "Example Net"}, size);
}

std::string labelsOf(const timelineAxis& axis) {
  std::string out;
  for (const axisTick& t : axis.ticks) out += (out.empty() ? "" : " ") + t.label.text;
  return out;
}

bool inside(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo - 1e-9 && v <= hi + 1e-9;
}

// Every number is finite and everything drawn in the plot stays in it.
void expectSane(const timelinePicture& p) {
  const rectPx& r = p.plot;
  EXPECT_LE(r.left, r.right);
  EXPECT_LE(r.top, r.bottom);
  for (const latencyMark& m : p.marks) {
    EXPECT_TRUE(inside(m.left, r.left, m.right) && inside(m.right, m.left, r.right));
    EXPECT_TRUE(inside(m.yMax, r.top, m.yAvg) && inside(m.yAvg, m.yMax, m.yMin) && inside(m.yMin, m.yAvg, r.bottom));
  }
  for (const lossBar& b : p.lost) EXPECT_TRUE(inside(b.left, r.left, b.right) && inside(b.right, b.left, r.right));
  for (const lossSlice& s : p.slices) {
    EXPECT_TRUE(inside(s.left, r.left, s.right) && inside(s.right, s.left, r.right));
    EXPECT_TRUE(inside(s.intensity, 0, 1) && inside(s.percent, 0, 100));
  }
  for (const timelineAxis* a : {&p.time, &p.latency}) {
    EXPECT_GT(a->max, 0);
    EXPECT_GT(a->step, 0);
    for (const axisTick& t : a->ticks) EXPECT_TRUE(std::isfinite(t.pos) && std::isfinite(t.label.x));
  }
}

}  // namespace

TEST(Timeline, ElapsedLabels) {
  struct {
    int64_t seconds;
    const char* want;
  } cases[] = {
      {0, "0"},         // the start has no unit
      {45, "45s"},      // seconds alone
      {60, "1m"},       // zero seconds left out
      {90, "1m30s"},    // both
      {3600, "1h"},     // zero minutes and seconds left out
      {4500, "1h15m"},  // hours and minutes
      {3605, "1h5s"},   // zero minutes between
      {86400, "24h"},   // a day stays in hours
      {259200, "72h"},  // so do several
  };
  for (const auto& c : cases) EXPECT_EQ(elapsedLabel(c.seconds), c.want) << c.seconds;
}

TEST(Timeline, TimeAxisTicks) {
  struct {
    double lastProbeMs;
    pictureSize size;
    double wantMaxMs, wantStepMs;
    const char* want;
  } cases[] = {
      {9500, kSize, 10000, 1000, "0 1s 2s 3s 4s 5s 6s 7s 8s 9s 10s"},  // 10 s
      {3000, kSize, 10000, 1000, "0 1s 2s 3s 4s 5s 6s 7s 8s 9s 10s"},  // a fresh run still shows 10 s
      {89400, kSize, 90000, 10000, "0 10s 20s 30s 40s 50s 1m 1m10s 1m20s 1m30s"},
      {299400, kSize, 300000, 30000, "0 30s 1m 1m30s 2m 2m30s 3m 3m30s 4m 4m30s 5m"},  // 5 min
      {3599400, kSize, 3600000, 600000, "0 10m 20m 30m 40m 50m 1h"},                   // 1 h
      {8999400, kSize, 9000000, 900000, "0 15m 30m 45m 1h 1h15m 1h30m 1h45m 2h 2h15m 2h30m"},
      {86399137, kSize, 86400000, 10800000, "0 3h 6h 9h 12h 15h 18h 21h 24h"},  // 24 h
      // The last sweep ran past the end: the axis goes a second further, the ticks stay.
      {86400700, kSize, 86401000, 10800000, "0 3h 6h 9h 12h 15h 18h 21h 24h"},
      {86399137, {1600, 600, 2.0}, 86400000, 10800000, "0 3h 6h 9h 12h 15h 18h 21h 24h"},  // high DPI: same
      {86399137, {400, 300, 1.0}, 86400000, 21600000, "0 6h 12h 18h 24h"},                 // narrow: fewer ticks
      {30 * 86400000.0 - 500, kSize, 30 * 86400000.0, 5 * 86400000.0, "0 120h 240h 360h 480h 600h 720h"},
  };
  for (const auto& c : cases) {
    const timelinePicture p = picture(spanning(c.lastProbeMs), nullptr, c.size);
    SCOPED_TRACE(c.lastProbeMs);
    EXPECT_EQ(p.time.max, c.wantMaxMs);
    EXPECT_EQ(p.time.step, c.wantStepMs);
    EXPECT_EQ(labelsOf(p.time), c.want);
    const axisTick& first = p.time.ticks.front();
    EXPECT_EQ(first.pos, p.plot.left);
    EXPECT_EQ(first.label.align, textAlign::centre);
    EXPECT_GT(first.label.y, p.strip.bottom) << "labels under the strip";
  }
}

TEST(Timeline, LatencyAxisTicks) {
  struct {
    double largestMs;
    pictureSize size;
    double wantTop;
    const char* want;
  } cases[] = {
      {0.3, kSize, 1, "0 0.2 0.4 0.6 0.8 1.0 ms"},  // sub-millisecond: the smallest top
      {1.5, kSize, 2, "0 0.5 1.0 1.5 2.0 ms"},
      {12, kSize, 20, "0 5 10 15 20 ms"},
      {100, kSize, 100, "0 20 40 60 80 100 ms"},  // a round largest value is its own top
      {480, kSize, 500, "0 100 200 300 400 500 ms"},
      {2500, kSize, 5000, "0 1000 2000 3000 4000 5000 ms"},
      {2500, {1600, 600, 2.0}, 5000, "0 1000 2000 3000 4000 5000 ms"},  // high DPI: same
      {12, {800, 120, 1.0}, 20, "0 10 20 ms"},                          // a low plot: fewer ticks
      {480, {800, 120, 1.0}, 500, "0 500 ms"},
  };
  for (const auto& c : cases) {
    const timelinePicture p = picture(spanning(60000, c.largestMs), nullptr, c.size);
    SCOPED_TRACE(c.largestMs);
    EXPECT_EQ(p.latency.max, c.wantTop);
    EXPECT_EQ(labelsOf(p.latency), c.want);
    EXPECT_EQ(p.latency.ticks.front().pos, p.plot.bottom);
    EXPECT_EQ(p.latency.ticks.back().pos, p.plot.top);
    EXPECT_EQ(p.latency.ticks.back().label.align, textAlign::right);
    EXPECT_LT(p.latency.ticks.back().label.x, p.plot.left);
  }
}

TEST(Timeline, HistoriesTable) {
  struct {
    probeHistory h;
    size_t marks, lostBars, slices, lossySlices;
    double top, timeMax;
  } cases[] = {
      {probeHistory(), 0, 0, 0, 0, 1, 10000},                                 // empty: axes only
      {spanning(500, 12.5), 2, 0, 1, 0, 20, 10000},                           // a fresh run: one slice of one second
      {everySecond(20, [](int) { return kLost; }), 0, 20, 20, 20, 1, 20000},  // all lost
      // 5 min with a 30-s outage: 5-s slices, six of them lost.
      {everySecond(300, [](int s) { return s >= 100 && s < 130 ? kLost : 10; }), 270, 30, 60, 6, 10, 300000},
      // 10 min with a latency step: 10-s slices.
      {everySecond(600, [](int s) { return s < 300 ? 10 : 45; }), 600, 0, 60, 0, 50, 600000},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const auto& c = cases[i];
    const timelinePicture p = picture(c.h);
    SCOPED_TRACE(i);
    expectSane(p);
    EXPECT_EQ(p.marks.size(), c.marks);
    EXPECT_EQ(p.lost.size(), c.lostBars);
    EXPECT_EQ(p.slices.size(), c.slices);
    EXPECT_EQ(std::count_if(p.slices.begin(), p.slices.end(), [](const lossSlice& s) { return s.lost > 0; }),
              static_cast<ptrdiff_t>(c.lossySlices));
    EXPECT_EQ(p.latency.max, c.top);
    EXPECT_EQ(p.time.max, c.timeMax);
    EXPECT_EQ(p.title.text, "Hop 3  192.0.2.1 — Example Net");
  }
}

TEST(Timeline, LossBurstAndLatencyStepSitWhereTheyHappened) {
  const timelinePicture burst = picture(everySecond(300, [](int s) { return s >= 100 && s < 130 ? kLost : 10; }));
  const auto x = [&](double seconds) { return burst.plot.left + seconds / 300 * burst.plot.width(); };
  for (const lossBar& b : burst.lost) {
    EXPECT_GE(b.left, x(100) - 2);
    EXPECT_LE(b.right, x(130) + 2);
    EXPECT_DOUBLE_EQ(b.right - b.left, 4) << "a single probe's bar is 4 px wide";
    EXPECT_EQ(b.lost, 1);
  }
  for (size_t i = 0; i < burst.slices.size(); i++) {
    const lossSlice& s = burst.slices[i];
    const bool inBurst = i >= 20 && i < 26;
    EXPECT_EQ(s.sent, 5) << i;
    EXPECT_EQ(s.percent, inBurst ? 100 : 0) << i;
    EXPECT_EQ(s.intensity, inBurst ? 1 : 0) << i;
    EXPECT_EQ(s.label, inBurst ? "100%" : "") << i;
    EXPECT_DOUBLE_EQ(s.left, x(i * 5.0)) << i;
  }

  const timelinePicture step = picture(everySecond(600, [](int s) { return s < 300 ? 10 : 45; }));
  const double y10 = step.plot.bottom - 10.0 / 50 * step.plot.height();
  const double y45 = step.plot.bottom - 45.0 / 50 * step.plot.height();
  for (size_t i = 0; i < step.marks.size(); i++) {
    const latencyMark& m = step.marks[i];
    EXPECT_DOUBLE_EQ(m.yAvg, i < 300 ? y10 : y45) << i;
    EXPECT_EQ(m.yMin, m.yMax) << "a single probe is a point";
    EXPECT_FALSE(m.faint);
  }
}

TEST(Timeline, SliceLabelsAndIntensity) {
  struct {
    int probes, lost;
    const char* label;
    double intensity;  // negative: only checked to lie between 0.2 and 1
  } cases[] = {
      {4000, 1, "<0.1%", -1},  // never "0%" for a real loss
      {200, 1, "0.5%", -1},    // one decimal under 10%
      {8, 2, "25%", 0.6},      // whole from 10%; 0.2 + 0.8 * sqrt(0.25)
      {8, 1, "12%", -1},       // 12.5 rounded down
      {1000, 996, "99%", -1},  // never "100%" while some were answered
      {4, 4, "100%", 1},       // all lost
  };
  for (const auto& c : cases) {
    // All in the first second: one slice.
    probeHistory h;
    for (int i = 0; i < c.probes; i++) h.add(i * 0.2, i < c.lost ? kLost : 10);
    const timelinePicture p = picture(h);
    ASSERT_EQ(p.slices.size(), 1u);
    const lossSlice& s = p.slices[0];
    EXPECT_EQ(s.label, c.label) << c.probes;
    if (c.intensity >= 0) {
      EXPECT_DOUBLE_EQ(s.intensity, c.intensity) << c.probes;
    } else {
      EXPECT_TRUE(s.intensity > 0.2 && s.intensity < 1) << c.probes;
    }
  }
}

TEST(Timeline, DayLongRunIsDrawnFromBuckets) {
  const auto hopRtt = [](int s) { return s % 600 == 0 ? kLost : std::optional<double>(20 + s % 7); };
  const probeHistory hop = everySecond(86400, hopRtt);
  const probeHistory destination = everySecond(86400, [](int s) { return s % 900 == 0 ? kLost : 300; });
  ASSERT_EQ(hop.bucketMs(), 32000);
  const timelinePicture p = picture(hop, &destination, {1200, 400, 1.0});
  expectSane(p);

  EXPECT_EQ(p.time.max, 86400000);
  EXPECT_EQ(p.time.ticks.back().label.text, "24h");
  EXPECT_EQ(p.latency.max, 500) << "the destination's 300 ms sets the scale";
  ASSERT_EQ(p.marks.size(), 2 * hop.entries().size());
  // The destination behind, then the hop; every mark a range over its bucket, from 20 to 26 ms.
  const double yOf20 = p.plot.bottom - 20.0 / 500 * p.plot.height();
  const double yOf26 = p.plot.bottom - 26.0 / 500 * p.plot.height();
  for (size_t i = 0; i < p.marks.size(); i++) {
    const latencyMark& m = p.marks[i];
    const bool faint = i < hop.entries().size();
    EXPECT_EQ(m.faint, faint) << i;
    EXPECT_GT(m.right, m.left) << i;
    if (!faint) {
      EXPECT_DOUBLE_EQ(m.yMin, yOf20) << i;
      EXPECT_DOUBLE_EQ(m.yMax, yOf26) << i;
      EXPECT_LT(m.yAvg, m.yMin) << i;
    }
  }
  EXPECT_DOUBLE_EQ(p.marks.back().right, p.plot.right) << "the last bucket reaches the end";
  // One lossy bucket every 10 minutes, the hop's own only.
  EXPECT_EQ(p.lost.size(), 144u);
  for (const lossBar& b : p.lost) {
    EXPECT_EQ(b.lost, 1);
    EXPECT_GE(b.sent, 31);
  }
  for (const lossSlice& s : p.slices) EXPECT_GT(s.sent, 0);
}

TEST(Timeline, TitleAndOddInput) {
  struct {
    hopTitle title;
    const char* want;
  } titles[] = {
      {{7, "203.0.113.5", "Example Transit"}, "Hop 7  203.0.113.5 — Example Transit"},
      {{12, "198.51.100.9", ""}, "Hop 12  198.51.100.9"},  // no owner, no dash
      {{4, "*", "?"}, "Hop 4  * — ?"},                     // a silent hop as the grid shows it
  };
  for (const auto& t : titles) EXPECT_EQ(layoutTimeline(probeHistory(), nullptr, t.title, kSize).title.text, t.want);

  // Notes (a hop's responders, in the window) go under the title, the plot below them.
  const timelinePicture plain = layoutTimeline(probeHistory(), nullptr, {7, "203.0.113.5", "T"}, kSize);
  const timelinePicture noted =
      layoutTimeline(probeHistory(), nullptr, {7, "203.0.113.5", "T", {"203.0.113.5 — 3 answers", "203.0.113.6"}}, kSize);
  ASSERT_EQ(noted.notes.size(), 2u);
  EXPECT_EQ(noted.notes[1].text, "203.0.113.6");
  EXPECT_GT(noted.notes[0].y, noted.title.y);
  EXPECT_GT(noted.notes[1].y, noted.notes[0].y);
  EXPECT_LT(noted.notes[1].y, noted.plot.top);
  EXPECT_EQ(noted.plot.top, plain.plot.top + 32);
  EXPECT_TRUE(plain.notes.empty());

  const timelinePicture hi = picture(probeHistory(), nullptr, {1600, 600, 2.0});
  EXPECT_EQ(hi.fontPx, 24);
  EXPECT_EQ(hi.plot.left, 128);
  EXPECT_EQ(hi.plot.right, 1600 - 48);
  EXPECT_EQ(hi.margins.bottom, 600 - hi.plot.bottom);
  EXPECT_EQ(hi.title.align, textAlign::left);

  const probeHistory some = everySecond(30, [](int s) { return s % 4 == 0 ? kLost : 8; });
  const pictureSize odd[] = {
      {0, 0, 1.0},      // nothing to draw on
      {40, 20, 1.0},    // smaller than the margins
      {800, 300, 0.0},  // no scale: 96 DPI
      {800, 300, std::numeric_limits<double>::quiet_NaN()},
      {-5, -5, -1.0},
  };
  for (const auto& size : odd) {
    const timelinePicture p = picture(some, &some, size);
    SCOPED_TRACE(size.width);
    expectSane(p);
    EXPECT_GT(p.scale, 0);
  }

  // A time no run reaches: the axis stops at ten years, ticks and slices stay few.
  probeHistory far;
  far.add(0, 5);
  far.add(1e300, kLost);
  const timelinePicture p = picture(far);
  expectSane(p);
  EXPECT_LE(p.time.ticks.size(), 12u);
  EXPECT_LE(p.slices.size(), 90u);
}
