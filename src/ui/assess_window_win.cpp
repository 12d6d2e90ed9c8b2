#include "ui/assess_window_win.h"

#include <algorithm>

#include "ui/window_helpers_win.h"

void assessWindow::show(HINSTANCE inst, HWND owner, HFONT font, HICON icon, const std::string& text) {
  if (!hwnd_) {
    registerClass(inst, kAssessClass, icon);
    CreateWindowExW(0, kAssessClass, u16("Assessment Result — Velqor Path Diagnostic").c_str(), WS_OVERLAPPEDWINDOW,
                    120, 120, 760, 560, owner, nullptr, inst, this);
    if (!hwnd_) return;
    edit_ = createControl("EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                          14, 14, 716, 492, hwnd_, inst, 0);
    setFont(edit_, font);
    SendMessageW(edit_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(12, 12));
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
  MoveWindow(edit_, 14, 14, std::max(width - 28, 50), std::max(height - 28, 50), TRUE);
}

LRESULT assessWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      onSize(LOWORD(lParam), HIWORD(lParam));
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
