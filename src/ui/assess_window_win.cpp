/*
 * Shows the assessment text in a read-only edit control inside a top-level window that is built on
 * the first show and refilled by later ones. Closing destroys the window, and both handles return
 * to null as the destroy messages pass through, so the next show builds it anew. Resizes scale by
 * the stored DPI, which follows the window from monitor to monitor.
 */
#include "ui/assess_window_win.h"

#include <algorithm>

#include "ui/dpi_win.h"
#include "ui/window_helpers_win.h"

void assessWindow::show(HINSTANCE inst, HWND owner, HFONT font, HICON icon, UINT dpi, const std::string& text) {
  if (!hwnd_) {
    dpi_ = dpi;
    auto px = [dpi](int at96) { return scalePx(at96, dpi); };
    registerClass(inst, kAssessClass, icon);
    CreateWindowExW(0, kAssessClass, u16("Assessment Result — Velqor Path Diagnostic").c_str(), WS_OVERLAPPEDWINDOW,
                    px(120), px(120), px(760), px(560), owner, nullptr, inst, this);
    // The base's procedure sets hwnd_ on WM_NCCREATE, during the call above, so null here means
    // the creation failed.
    if (!hwnd_) return;
    edit_ = createControl("EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                          px(14), px(14), px(716), px(492), hwnd_, inst, 0);
    setFont(edit_, font);
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(px(12), px(12)));
    setWindowText(edit_, text);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    return;
  }
  setWindowText(edit_, text);
  ShowWindow(hwnd_, SW_SHOW);
  SetFocus(hwnd_);
}

void assessWindow::onSize(int width, int height) {
  if (!edit_) return;
  auto px = [this](int at96) { return scalePx(at96, dpi_); };
  // Leaves 14 pixels at 96 DPI free on each side: at 144 DPI a client width of 1140 gives 1140 -
  // 42 = 1098.
  MoveWindow(edit_, px(14), px(14), std::max(width - px(28), px(50)), std::max(height - px(28), px(50)), TRUE);
}

// On a monitor of another DPI: the text's font and margins follow, then the suggested size.
void assessWindow::onDpiChanged(UINT dpi, const RECT& suggested) {
  // Stored first because SetWindowPos below sends WM_SIZE before it returns, and onSize scales by
  // dpi_.
  dpi_ = dpi;
  if (edit_) {
    setFont(edit_, uiFontFor(dpi));
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(scalePx(12, dpi), scalePx(12, dpi)));
  }
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT assessWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      onSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_DPICHANGED:
      onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      edit_ = nullptr;
      return 0;
    default:
      return defaultHandling(msg, wParam, lParam);
  }
}
