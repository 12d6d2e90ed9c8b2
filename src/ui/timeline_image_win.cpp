/*
 * Renders the picture into a temporary bitmap, encodes its pixels as PNG, then frees the bitmap.
 */
#include "ui/timeline_image.h"

#include "platform/png.h"
#include "ui/timeline_paint_win.h"

std::string timelinePng(const timelinePicture& p) {
  timelineBitmap b = renderTimeline(p);
  if (!b.bitmap) return {};
  std::string png = platform::encodePng(b.bits, b.width, b.height, b.width * 4);
  DeleteObject(b.bitmap);
  return png;
}
