// The one small base of the program's windows: the window procedure finds its object through
// GWLP_USERDATA (set from the creation parameter on WM_NCCREATE) and hands the message to the
// object's handler, which gives each message a function of its own.
#pragma once

#include <windows.h>

template <class T>
class baseWindow {
 public:
  HWND hwnd() const { return hwnd_; }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    T* self = nullptr;
    if (msg == WM_NCCREATE) {
      self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      if (self) self->hwnd_ = hwnd;
    } else {
      self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = self->handle(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
      // The window is gone; the object may outlive it (and may be shown again).
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
    }
    return result;
  }

 protected:
  // Registers the class once, on first use, with this procedure.
  static bool registerClass(HINSTANCE inst, const wchar_t* name, HICON icon) {
    WNDCLASSEXW wc{};
    if (GetClassInfoExW(inst, name, &wc)) return true;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = inst;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
  }
  LRESULT defaultHandling(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd_, msg, wParam, lParam); }

  HWND hwnd_ = nullptr;
};
