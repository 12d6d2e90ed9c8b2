// The GDI painter draws what the picture says where it says it.
#include "ui/timeline_paint_win.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/png.h"

namespace {

struct rgb {
  int r, g, b;
};

rgb pixel(const timelineBitmap& b, double x, double y) {
  const uint8_t* p = b.bits + (static_cast<size_t>(std::lround(y)) * b.width + std::lround(x)) * 4;
  return {p[2], p[1], p[0]};
}

bool reddish(rgb c) {
  return c.r > 200 && c.g < 200 && c.b < 200;
}
bool bluish(rgb c) {
  return c.b > c.r + 60;
}
bool white(rgb c) {
  return c.r == 255 && c.g == 255 && c.b == 255;
}

}  // namespace

TEST(TimelinePaint, MarksLossesAndStripWhereTheModelPutsThem) {
  probeHistory hop, dest;
  for (int s = 0; s < 60; s++) {
    hop.add(s * 1000.0, s % 10 == 5 ? std::nullopt : std::optional<double>(40 + s % 3));
    dest.add(s * 1000.0 + 20, 90.0);
  }
  const timelinePicture p = layoutTimeline(hop, &dest, {3, "192.0.2.1", "Example"}, {800, 300, 1.0});
  timelineBitmap b = renderTimeline(p);
  ASSERT_NE(b.bitmap, nullptr);
  ASSERT_EQ(b.width, 800);
  ASSERT_EQ(b.height, 300);
  EXPECT_TRUE(white(pixel(b, 2, p.height - 2))) << "background";
  ASSERT_EQ(p.lost.size(), 6u);
  for (const lossBar& l : p.lost) {
    rgb c = pixel(b, (l.left + l.right) / 2, (p.plot.top + p.plot.bottom) / 2);
    EXPECT_TRUE(reddish(c)) << c.r << "," << c.g << "," << c.b;
  }
  size_t own = 0;
  for (const latencyMark& m : p.marks) {
    if (m.faint) continue;
    own++;
    rgb c = pixel(b, (m.left + m.right) / 2, m.yAvg);
    EXPECT_TRUE(bluish(c)) << c.r << "," << c.g << "," << c.b;
  }
  EXPECT_EQ(own, 54u);
  const latencyMark& faint = p.marks.front();
  ASSERT_TRUE(faint.faint);
  rgb f = pixel(b, (faint.left + faint.right) / 2, faint.yAvg);
  EXPECT_TRUE(f.r == f.g && f.g == f.b && f.r < 255) << "the comparison is grey";
  for (const lossSlice& s : p.slices) {
    rgb c = pixel(b, (s.left + s.right) / 2, (p.strip.top + p.strip.bottom) / 2);
    EXPECT_EQ(s.lost > 0, c.r > c.g + 20) << "slice at " << s.left;
  }
  // Text was drawn: the title's row holds dark pixels.
  int dark = 0;
  for (int x = 0; x < 300; x++) {
    rgb c = pixel(b, x, p.title.y);
    dark += c.r < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 5);
  DeleteObject(b.bitmap);
}

TEST(TimelinePaint, PngOfAnyPictureSize) {
  struct {
    int width, height;
    bool png;
  } cases[] = {
      {1000, 420, true},  // the report's
      {1, 1, true},       // smaller than the margins: an empty plot still paints
      {0, 300, false},    // nothing to paint
  };
  probeHistory hop;
  hop.add(0, 10.0);
  for (const auto& c : cases) {
    const timelinePicture p = layoutTimeline(hop, nullptr, {1, "192.0.2.1", ""}, {c.width, c.height, 1.0});
    timelineBitmap b = renderTimeline(p);
    std::string png = b.bitmap ? platform::encodePng(b.bits, b.width, b.height, b.width * 4) : "";
    if (b.bitmap) DeleteObject(b.bitmap);
    EXPECT_EQ(!png.empty(), c.png) << c.width << "x" << c.height;
    if (png.empty()) continue;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width and height, big-endian, right after the chunk's length and type.
    auto be32 = [&](size_t at) {
      return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
             (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
    };
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), c.width);
    EXPECT_EQ(be32(20), c.height);
  }
}
