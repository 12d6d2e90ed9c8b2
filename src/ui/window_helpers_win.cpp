/*
 * Wraps the window calls so that callers handle UTF-8 only, converting on the way in and out.
 */
#include "ui/window_helpers_win.h"

#include "platform/utf16.h"

std::wstring u16(const std::string& text) {
  std::wstring w = platform::toWide(text);
  size_t nul = w.find(L'\0');
  if (nul != std::wstring::npos) w.resize(nul);
  return w;
}

HWND createControl(const std::string& cls, const std::string& text, DWORD style, int x, int y, int w, int h,
                   HWND parent, HINSTANCE inst, int id) {
  return CreateWindowExW(0, u16(cls).c_str(), u16(text).c_str(), style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
}

void setWindowText(HWND h, const std::string& text) {
  SetWindowTextW(h, u16(text).c_str());
}

std::string getWindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  if (n <= 0) return {};
  // One extra place for the terminating zero, which GetWindowTextW counts in its limit.
  std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(h, buf.data(), n + 1);
  // The length call may report more than is copied, so the count actually copied decides.
  buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return platform::toUtf8(buf);
}

void setFont(HWND h, HFONT font) {
  // The control does not own the font; the caller keeps it alive while it is in use.
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
