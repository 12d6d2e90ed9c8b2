#include "ui/assess_window_win.h"

#include <algorithm>

#include "ui/window_helpers.h"

namespace {
HWND hwndAssess = nullptr;
HWND hwndAssessEdit = nullptr;
}  // namespace

LRESULT CALLBACK assessWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      hwndAssess = nullptr;
      hwndAssessEdit = nullptr;
      return 0;
    case WM_SIZE:
      if (hwndAssessEdit) {
        int w = std::max(static_cast<int>(LOWORD(lParam)) - 28, 50);
        int h = std::max(static_cast<int>(HIWORD(lParam)) - 28, 50);
        MoveWindow(hwndAssessEdit, 14, 14, w, h, TRUE);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void showAssessWindow(HINSTANCE inst, HWND owner, HFONT font, const std::string& text) {
  if (!hwndAssess) {
    hwndAssess = CreateWindowExW(0, kAssessClass, u16("Assessment Result — Velqor Path Diagnostic").c_str(),
                                 WS_OVERLAPPEDWINDOW, 120, 120, 760, 560, owner, nullptr, inst, nullptr);
    if (!hwndAssess) return;
    hwndAssessEdit =
        createControl("EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 14,
                      14, 716, 492, hwndAssess, inst, 0);
    setFont(hwndAssessEdit, font);
    SendMessageW(hwndAssessEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(12, 12));
    setWindowText(hwndAssessEdit, text);
    ShowWindow(hwndAssess, SW_SHOW);
    UpdateWindow(hwndAssess);
    return;
  }
  setWindowText(hwndAssessEdit, text);
  ShowWindow(hwndAssess, SW_SHOW);
  SetFocus(hwndAssess);
}
