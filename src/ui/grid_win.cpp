#include "ui/grid_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ui/dpi_win.h"
#include "ui/grid_text.h"
#include "ui/window_helpers_win.h"

namespace {

struct column {
  const char* title;
  int width;
  int fmt;
};
const column kColumns[kGridColumns] = {
    {"Nr", 36, LVCFMT_LEFT},      {"Hostname", 150, LVCFMT_LEFT}, {"Name", 150, LVCFMT_LEFT},
    {"Owner / Network", 220, LVCFMT_LEFT},
    {"Loss %", 56, LVCFMT_RIGHT}, {"Sent", 64, LVCFMT_RIGHT},     {"Recv", 64, LVCFMT_RIGHT},
    {"Best", 54, LVCFMT_RIGHT},   {"Avrg", 54, LVCFMT_RIGHT},     {"Worst", 56, LVCFMT_RIGHT},
    {"Last", 54, LVCFMT_RIGHT},   {"Jit", 54, LVCFMT_RIGHT},
};

void insertColumn(HWND grid, int index, int width, int fmt, const std::string& title) {
  std::wstring text = u16(title);
  LVCOLUMNW c{};
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  c.fmt = fmt;
  c.cx = width;
  c.pszText = text.data();
  c.iSubItem = index;
  SendMessageW(grid, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

// Widens the Hostname column to the longest address shown (an IPv6 address is longer than the
// column's default fits); never narrows it.
void fitHostColumn(const resultsGrid& g) {
  int need = 0;
  for (const auto& cells : g.shown) {
    if (cells[1].size() <= 15) continue;  // dotted IPv4 fits the default width at every DPI
    const std::wstring padded = cells[1] + L"    ";
    need = std::max(need, static_cast<int>(SendMessageW(g.hwnd, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(padded.c_str()))));
  }
  if (need > SendMessageW(g.hwnd, LVM_GETCOLUMNWIDTH, 1, 0))
    SendMessageW(g.hwnd, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(need, 0));
}

}  // namespace

void setupGrid(const resultsGrid& g, UINT dpi) {
  SendMessageW(g.hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < kGridColumns; i++)
    insertColumn(g.hwnd, i, scalePx(kColumns[i].width, dpi), kColumns[i].fmt, kColumns[i].title);
}

void scaleGridColumns(const resultsGrid& g, UINT dpi) {
  for (int i = 0; i < kGridColumns; i++)
    SendMessageW(g.hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(scalePx(kColumns[i].width, dpi), 0));
  fitHostColumn(g);
}

void renderGrid(resultsGrid& g, const std::vector<gridSection>& grid) {
  const std::vector<gridLine> rows = gridLines(grid);
  size_t first = rows.size(), last = 0;  // the rows whose texts changed
  bool hostChanged = false;
  g.shown.resize(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    auto cells = gridCells(rows[i]);
    for (int c = 0; c < kGridColumns; c++) {
      std::wstring text = u16(cells[c]);
      if (text == g.shown[i][c]) continue;
      g.shown[i][c] = std::move(text);
      hostChanged = hostChanged || c == 1;
      first = std::min(first, i);
      last = std::max(last, i);
    }
  }
  // A hand-over may hold fewer rows than the last (trailing silent hops drop out): no stale items.
  const auto count = static_cast<LPARAM>(rows.size());
  if (SendMessageW(g.hwnd, LVM_GETITEMCOUNT, 0, 0) != count)
    SendMessageW(g.hwnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
  // Each width asked for is a round trip to the list view: only when an address changed.
  if (hostChanged) fitHostColumn(g);
  if (first <= last) SendMessageW(g.hwnd, LVM_REDRAWITEMS, first, last);
}

void resetGrid(resultsGrid& g) {
  SendMessageW(g.hwnd, LVM_DELETEALLITEMS, 0, 0);
  g.shown.clear();
}

bool gridDisplayInfo(const resultsGrid& g, const NMHDR* notice) {
  if (notice->hwndFrom != g.hwnd || notice->code != LVN_GETDISPINFOW) return false;
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(notice));
  LVITEMW& item = info->item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return true;
  item.pszText[0] = L'\0';
  const auto row = static_cast<size_t>(item.iItem);
  if (item.iItem < 0 || row >= g.shown.size() || item.iSubItem < 0 || item.iSubItem >= kGridColumns) return true;
  const std::wstring& text = g.shown[row][static_cast<size_t>(item.iSubItem)];
  size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax) - 1);
  text.copy(item.pszText, n);
  item.pszText[n] = L'\0';
  return true;
}

void copyClipboard(HWND owner, const std::string& text) {
  std::wstring w = u16(text);
  size_t bytes = (w.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return;
  }
  std::memcpy(p, w.c_str(), bytes);
  GlobalUnlock(block);
  if (!OpenClipboard(owner)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // Once accepted the block belongs to the clipboard; if refused it is still ours to free.
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
}
