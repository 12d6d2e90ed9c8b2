#include "ui/timeline_paint_win.h"

#include <algorithm>
#include <cmath>

#include "ui/window_helpers_win.h"

namespace {

const COLORREF kBackground = RGB(255, 255, 255);

COLORREF colourOf(paintRole role) {
  switch (role) {
    case paintRole::mark:
      return RGB(70, 130, 200);
    case paintRole::average:
      return RGB(16, 60, 120);
    case paintRole::lost:
      return RGB(214, 39, 40);
    case paintRole::strip:
      return RGB(236, 236, 236);
    case paintRole::axis:
      return RGB(110, 110, 110);
    case paintRole::grid:
      return RGB(228, 228, 228);
    case paintRole::text:
      return RGB(40, 40, 40);
    case paintRole::faint:
      return RGB(196, 196, 196);
  }
  return RGB(0, 0, 0);
}

// From a towards b by t in 0..1.
COLORREF blend(COLORREF a, COLORREF b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](int x, int y) { return static_cast<BYTE>(std::lround(x + (y - x) * t)); };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

int px(double v) {
  return static_cast<int>(std::lround(v));
}

// At least one pixel wide and high: a day's buckets are narrower than a pixel, and a steady round
// trip gives a range of none.
void fill(HDC dc, double left, double top, double right, double bottom, COLORREF colour) {
  RECT r{px(left), px(top), px(right), px(bottom)};
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void hLine(HDC dc, double left, double right, double y, COLORREF colour) {
  fill(dc, left, y, right, y, colour);
}
void vLine(HDC dc, double x, double top, double bottom, COLORREF colour) {
  fill(dc, x, top, x, bottom, colour);
}

void drawText(HDC dc, const textPx& t) {
  if (t.text.empty()) return;
  std::wstring w = u16(t.text);
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  double x = t.x;
  if (t.align == textAlign::centre) x -= size.cx / 2.0;
  if (t.align == textAlign::right) x -= size.cx;
  TextOutW(dc, px(x), px(t.y - size.cy / 2.0), w.c_str(), static_cast<int>(w.size()));
}

HFONT makeFont(double heightPx, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = -std::max(1, px(heightPx));
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  wcscpy(lf.lfFaceName, L"Tahoma");  // on every Windows, and Wine brings its own
  return CreateFontIndirectW(&lf);
}

void paintGridAndStrip(HDC dc, const timelinePicture& p) {
  const COLORREF grid = colourOf(paintRole::grid);
  for (const axisTick& t : p.latency.ticks) hLine(dc, p.plot.left, p.plot.right, t.pos, grid);
  for (const axisTick& t : p.time.ticks) vLine(dc, t.pos, p.plot.top, p.strip.bottom, grid);
  fill(dc, p.strip.left, p.strip.top, p.strip.right, p.strip.bottom, colourOf(paintRole::strip));
  for (const lossSlice& s : p.slices)
    if (s.lost > 0)
      fill(dc, s.left, p.strip.top, s.right, p.strip.bottom,
           blend(colourOf(paintRole::strip), colourOf(paintRole::lost), s.intensity));
}

// Marks and loss bars, clipped to the plot.
void paintPlot(HDC dc, const timelinePicture& p) {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, px(p.plot.left), px(p.plot.top), px(p.plot.right) + 1, px(p.plot.bottom) + 1);
  for (const lossBar& b : p.lost) {
    // A bucket's bar is as strong as its share of losses, so a day of rare losses is no red wall.
    const double share = b.sent > 0 ? static_cast<double>(b.lost) / static_cast<double>(b.sent) : 1;
    fill(dc, b.left, p.plot.top, b.right, p.plot.bottom,
         blend(kBackground, colourOf(paintRole::lost), 0.25 + 0.5 * std::sqrt(share)));
  }
  for (const latencyMark& m : p.marks) {
    const COLORREF range = colourOf(m.faint ? paintRole::faint : paintRole::mark);
    const COLORREF average = m.faint ? blend(colourOf(paintRole::faint), colourOf(paintRole::text), 0.2)
                                     : colourOf(paintRole::average);
    // A steady hop's range is a line; it is drawn a few pixels high so the eye finds it.
    const double half = std::max((m.yMin - m.yMax) / 2, 1.5 * p.scale);
    const double mid = (m.yMin + m.yMax) / 2;
    fill(dc, m.left, mid - half, m.right, mid + half, range);
    hLine(dc, m.left, m.right, m.yAvg, average);
  }
  RestoreDC(dc, saved);
}

}  // namespace

void paintTimeline(HDC dc, const timelinePicture& p) {
  RECT all{0, 0, px(p.width), px(p.height)};
  SetDCBrushColor(dc, kBackground);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  paintGridAndStrip(dc, p);
  // The axes before the marks: round trips under a millisecond (Wine measures whole ones) sit on the
  // time axis and must stay visible there.
  const COLORREF axis = colourOf(paintRole::axis);
  vLine(dc, p.plot.left, p.plot.top, p.plot.bottom, axis);
  hLine(dc, p.plot.left, p.plot.right, p.plot.bottom, axis);
  paintPlot(dc, p);

  HFONT font = makeFont(p.fontPx, false);
  HFONT title = makeFont(p.fontPx * 1.15, true);
  HGDIOBJ old = SelectObject(dc, title);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colourOf(paintRole::text));
  drawText(dc, p.title);
  SelectObject(dc, font);
  drawText(dc, p.stripLabel);
  for (const textPx& note : p.notes) drawText(dc, note);
  for (const axisTick& t : p.time.ticks) drawText(dc, t.label);
  for (const axisTick& t : p.latency.ticks) drawText(dc, t.label);
  SelectObject(dc, old);
  DeleteObject(title);
  DeleteObject(font);
}

timelineBitmap renderTimeline(const timelinePicture& p) {
  timelineBitmap out;
  const int w = px(p.width), h = px(p.height);
  if (w <= 0 || h <= 0) return out;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down: row 0 is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return out;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    DeleteObject(bitmap);
    return out;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  paintTimeline(dc, p);
  GdiFlush();  // the bits are read directly next
  SelectObject(dc, old);
  DeleteDC(dc);
  return {bitmap, static_cast<const uint8_t*>(bits), w, h};
}
