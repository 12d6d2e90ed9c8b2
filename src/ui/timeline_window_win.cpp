#include "ui/timeline_window_win.h"

#include <commdlg.h>

#include <cstring>

#include "platform/files.h"
#include "platform/utf16.h"
#include "ui/dpi_win.h"
#include "ui/timeline_image.h"
#include "ui/timeline_paint_win.h"
#include "ui/window_helpers_win.h"

namespace {

RECT clientOf(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

// A packed DIB of the picture for the clipboard: bottom-up, as every reader of CF_DIB takes it.
HGLOBAL packedDib(const timelineBitmap& b) {
  BITMAPINFOHEADER head{};
  head.biSize = sizeof head;
  head.biWidth = b.width;
  head.biHeight = b.height;
  head.biPlanes = 1;
  head.biBitCount = 32;
  head.biCompression = BI_RGB;
  const size_t row = static_cast<size_t>(b.width) * 4;
  head.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(b.height));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof head + head.biSizeImage);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, &head, sizeof head);
  for (int y = 0; y < b.height; y++)
    std::memcpy(p + sizeof head + row * static_cast<size_t>(b.height - 1 - y), b.bits + row * static_cast<size_t>(y),
                row);
  GlobalUnlock(block);
  return block;
}

// Hands a block to the clipboard; once accepted it is the clipboard's, if refused still ours to free.
void putOnClipboard(UINT format, HGLOBAL block) {
  if (block && !SetClipboardData(format, block)) GlobalFree(block);
}

HGLOBAL blockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

}  // namespace

void timelineWindow::show(HINSTANCE inst, HWND owner, HICON icon, UINT dpi, const runHistory& history,
                          const timelineSubject& subject) {
  if (!hwnd_) {
    dpi_ = dpi;
    laidOut_ = false;
    registerClass(inst, kTimelineClass, icon);
    CreateWindowExW(0, kTimelineClass, u16(captionOf(subject)).c_str(), WS_OVERLAPPEDWINDOW, scalePx(150, dpi),
                    scalePx(150, dpi), scalePx(840, dpi), scalePx(400, dpi), owner, nullptr, inst, this);
    if (!hwnd_) return;
    take(history, subject);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    return;
  }
  take(history, subject);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

void timelineWindow::refresh(const runHistory& history, const timelineSubject& subject) {
  if (hwnd_) take(history, subject);
}

namespace {

// A history only grows: a new probe moves its latest time or adds to its entries.
bool sameProbes(const probeHistory& a, const probeHistory& b) {
  const auto ea = a.entries(), eb = b.entries();
  return ea.size() == eb.size() && a.spanMs() == b.spanMs() && a.bucketMs() == b.bucketMs() &&
         (ea.empty() || ea.back().sent == eb.back().sent);
}

}  // namespace

void timelineWindow::take(const runHistory& history, const timelineSubject& subject) {
  // Copies under the history's lock, drawn from without it.
  probeHistory hop = history.copyHop(subject.hop);
  probeHistory comparison = subject.comparisonHop > 0 ? history.copyHop(subject.comparisonHop) : probeHistory();
  // The tick comes four times a second, a hop's probe about once: a picture that would come out the
  // same is not drawn again (under Wine a redraw costs some milliseconds of the window's thread).
  if (laidOut_ && subject == subject_ && sameProbes(hop, hop_) && sameProbes(comparison, comparison_))
    return;
  if (captionOf(subject) != captionOf(subject_)) setWindowText(hwnd_, captionOf(subject));
  subject_ = subject;
  hop_ = std::move(hop);
  comparison_ = std::move(comparison);
  laidOut_ = true;
  layout();
}

void timelineWindow::layout() {
  const RECT r = clientOf(hwnd_);
  picture_ = layoutTimeline(hop_, subject_.comparisonHop > 0 ? &comparison_ : nullptr,
                            {subject_.hop, subject_.address, subject_.owner, subject_.responders},
                            {r.right, r.bottom, static_cast<double>(dpi_) / kBaseDpi});
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void timelineWindow::onPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  // Painted off screen and put on in one go, so the redraws four times a second do not flicker.
  timelineBitmap b = renderTimeline(picture_);
  if (b.bitmap) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, b.bitmap);
    BitBlt(dc, 0, 0, b.width, b.height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(b.bitmap);
  }
  EndPaint(hwnd_, &ps);
}

void timelineWindow::copyPicture() {
  timelineBitmap b = renderTimeline(picture_);
  if (!b.bitmap) return;
  HGLOBAL dib = packedDib(b);
  DeleteObject(b.bitmap);
  // Also as "PNG", the registered format that browsers and office programs read without loss.
  const std::string png = timelinePng(picture_);
  if (!dib || !OpenClipboard(hwnd_)) {
    if (dib) GlobalFree(dib);
    return;
  }
  EmptyClipboard();
  putOnClipboard(CF_DIB, dib);
  if (!png.empty()) putOnClipboard(RegisterClipboardFormatW(L"PNG"), blockOf(png));
  CloseClipboard();
}

void timelineWindow::savePicture() {
  std::wstring file = u16("hop-" + std::to_string(subject_.hop) + "-timeline.png");
  file.resize(MAX_PATH, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = L"PNG image (*.png)\0*.png\0";
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = L"png";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return;
  file.resize(file.find(L'\0'));
  const std::string png = timelinePng(picture_);
  const std::string error =
      png.empty() ? "the picture could not be made" : platform::writeFile(platform::toUtf8(file), png);
  if (!error.empty())
    MessageBoxW(hwnd_, u16("Could not save the picture: " + error).c_str(), L"ZELK Monitor", MB_OK | MB_ICONWARNING);
}

void timelineWindow::onDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  layout();  // the picture's scale, even when the size in pixels stays
}

void timelineWindow::onKey(WPARAM key) {
  if (GetKeyState(VK_CONTROL) >= 0) return;
  if (key == 'C') copyPicture();
  if (key == 'S') savePicture();
}

LRESULT timelineWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      layout();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client area
    case WM_PAINT:
      onPaint();
      return 0;
    case WM_KEYDOWN:
      onKey(wParam);
      return 0;
    case WM_DPICHANGED:
      onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    default:
      return defaultHandling(msg, wParam, lParam);
  }
}
