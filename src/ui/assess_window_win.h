// The "Assessment Result" window: a read-only multi-line box with the last assessment text.
#pragma once

#include <windows.h>

#include <string>

#include "ui/base_window_win.h"

inline constexpr const wchar_t* kAssessClass = L"ZELKAssessWindow";

class assessWindow : public baseWindow<assessWindow> {
 public:
  // Creates the window on first use and reuses it while it stays open.
  // Sizes at the owner's DPI.
  void show(HINSTANCE inst, HWND owner, HFONT font, HICON icon, UINT dpi, const std::string& text);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void onSize(int width, int height);
  void onDpiChanged(UINT dpi, const RECT& suggested);

  HWND edit_ = nullptr;
  UINT dpi_ = 96;
};
