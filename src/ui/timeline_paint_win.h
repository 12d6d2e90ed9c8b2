// GDI painting of a timeline picture, onto a window's device context or into a bitmap of its own.
#pragma once

#include <windows.h>

#include <cstdint>

#include "report/timeline.h"

// Paints the whole picture, background included, with its top-left corner at the context's origin.
void paintTimeline(HDC dc, const timelinePicture& p);

// A 32-bit top-down DIB section of the picture's size with the picture painted in it. The caller owns
// the bitmap (DeleteObject); bits are its rows, 4 bytes a pixel (B, G, R, unused), width * 4 bytes apart.
struct timelineBitmap {
  HBITMAP bitmap = nullptr;
  const uint8_t* bits = nullptr;
  int width = 0, height = 0;
};
timelineBitmap renderTimeline(const timelinePicture& p);
