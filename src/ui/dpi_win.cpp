#include "ui/dpi_win.h"

#include <map>

namespace {

// The DPI the system was started with: what the stock objects were made for.
UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace

UINT windowDpi(HWND h) {
  // Windows 10 1607 and later; resolved by name, as the program also runs on Windows 7.
  using forWindowFn = UINT(WINAPI*)(HWND);
  static const auto forWindow = reinterpret_cast<forWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (h && forWindow) {
    if (UINT dpi = forWindow(h)) return dpi;
  }
  return systemDpi();
}

int scrollBarWidth(UINT dpi) {
  // Windows 10 1607 and later, as GetDpiForWindow; before, the system's metric scaled from its DPI.
  using forDpiFn = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<forDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  if (forDpi) return forDpi(SM_CXVSCROLL, dpi);
  return MulDiv(GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

HFONT uiFontFor(UINT dpi) {
  auto* stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The stock font is made for the system's DPI (Windows and Wine alike): a monitor of another DPI
  // gets it scaled from there.
  const UINT base = systemDpi();
  if (dpi == base) return stock;
  // Window thread only; fonts live as long as the process, one per DPI met.
  static std::map<UINT, HFONT> made;
  auto it = made.find(dpi);
  if (it != made.end()) return it->second;
  LOGFONTW lf{};
  GetObjectW(stock, sizeof lf, &lf);
  lf.lfHeight = MulDiv(lf.lfHeight, static_cast<int>(dpi), static_cast<int>(base));
  lf.lfWidth = MulDiv(lf.lfWidth, static_cast<int>(dpi), static_cast<int>(base));
  HFONT font = CreateFontIndirectW(&lf);
  made[dpi] = font ? font : stock;
  return made[dpi];
}
