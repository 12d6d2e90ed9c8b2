// The windows are laid out in pixels at 96 DPI and scaled by DPI / 96 (the program is per-monitor
// DPI aware, see app.manifest.in), so at 96 DPI every position and size is the one written.
#pragma once

#include <windows.h>

inline constexpr UINT kBaseDpi = 96;

// The DPI of the monitor the window is on; the system's for no window.
UINT windowDpi(HWND h);
inline int scalePx(int px, UINT dpi) {
  return MulDiv(px, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}
// How wide a vertical scroll bar is at the DPI.
int scrollBarWidth(UINT dpi);
// The stock GUI font at the system's DPI (96 on most machines); at another DPI the same font scaled,
// made once per DPI and kept.
HFONT uiFontFor(UINT dpi);
