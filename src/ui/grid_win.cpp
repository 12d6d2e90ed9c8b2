#include "ui/grid_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ui/dpi_win.h"
#include "ui/grid_columns.h"
#include "ui/grid_text.h"
#include "ui/window_helpers_win.h"

namespace {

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

// The width a cell needs to show the text uncut, in the grid's font. Each is a round trip to the list
// view, so texts are measured only when they change.
int textNeed(const resultsGrid& g, const std::wstring& text) {
  const LRESULT width = SendMessageW(g.hwnd, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return static_cast<int>(width) + scalePx(kLabelPadding, g.dpi);
}

// What the widest address needs; a dotted IPv4 address fits the column's own width at every DPI, so
// only longer ones (IPv6, or a mark of more responders) are measured.
void measureHosts(resultsGrid& g) {
  g.hostNeed = 0;
  for (const auto& cells : g.shown)
    if (cells[kHostColumn].size() > 15) g.hostNeed = std::max(g.hostNeed, textNeed(g, cells[kHostColumn]));
}

// What the widest owner needs; 18 characters fit the column's own width at every DPI, the widest of
// letters too, so only longer owners are measured.
void measureOwners(resultsGrid& g) {
  g.ownerNeed = 0;
  for (const auto& cells : g.shown)
    if (cells[kOwnerColumn].size() > 18) g.ownerNeed = std::max(g.ownerNeed, textNeed(g, cells[kOwnerColumn]));
}

gridWidths ownWidths(UINT dpi) {
  gridWidths own{};
  for (int i = 0; i < kGridColumns; i++) own[i] = scalePx(kGridColumnDefs[i].width, dpi);
  return own;
}

}  // namespace

void setupGrid(resultsGrid& g, UINT dpi) {
  g.dpi = dpi;
  SendMessageW(g.hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const gridWidths own = ownWidths(dpi);
  for (int i = 0; i < kGridColumns; i++) {
    const gridColumn& c = kGridColumnDefs[i];
    insertColumn(g.hwnd, i, own[i], c.right ? LVCFMT_RIGHT : LVCFMT_LEFT, c.title);
  }
  fitGridColumns(g);
}

void scaleGridColumns(resultsGrid& g, UINT dpi) {
  g.dpi = dpi;
  // The font changed with the DPI, and with it every text's width.
  measureHosts(g);
  measureOwners(g);
  fitGridColumns(g);
}

void fitGridColumns(const resultsGrid& g) {
  if (!g.hwnd) return;
  RECT client{};
  GetClientRect(g.hwnd, &client);
  // The rows' width once a vertical scroll bar shows: the columns stay as they are when it comes with
  // more rows, and it never brings a horizontal one.
  int rows = client.right;
  if (!(GetWindowLongW(g.hwnd, GWL_STYLE) & WS_VSCROLL)) rows -= scrollBarWidth(g.dpi);
  const gridWidths w = gridColumnWidths(ownWidths(g.dpi), {rows, g.hostNeed, g.ownerNeed});
  // Narrower columns first, so the columns are never wider than the rows on the way (a horizontal
  // scroll bar that would come and go).
  for (const bool narrowing : {true, false}) {
    for (int i = 0; i < kGridColumns; i++) {
      const auto now = SendMessageW(g.hwnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0);
      if (now != w[i] && (now > w[i]) == narrowing)
        SendMessageW(g.hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(w[i], 0));
    }
  }
}

void renderGrid(resultsGrid& g, const std::vector<gridSection>& grid) {
  const std::vector<gridLine> rows = gridLines(grid);
  size_t first = rows.size(), last = 0;  // the rows whose texts changed
  // Fewer rows than before take their addresses and owners away with them.
  bool hostChanged = rows.size() < g.shown.size(), ownerChanged = hostChanged;
  g.shown.resize(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    auto cells = gridCells(rows[i]);
    for (int c = 0; c < kGridColumns; c++) {
      std::wstring text = u16(cells[c]);
      if (text == g.shown[i][c]) continue;
      g.shown[i][c] = std::move(text);
      hostChanged = hostChanged || c == kHostColumn;
      ownerChanged = ownerChanged || c == kOwnerColumn;
      first = std::min(first, i);
      last = std::max(last, i);
    }
  }
  // A hand-over may hold fewer rows than the last (trailing silent hops drop out): no stale items.
  const auto count = static_cast<LPARAM>(rows.size());
  if (SendMessageW(g.hwnd, LVM_GETITEMCOUNT, 0, 0) != count)
    SendMessageW(g.hwnd, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
  if (hostChanged) measureHosts(g);
  if (ownerChanged) measureOwners(g);
  if (hostChanged || ownerChanged) fitGridColumns(g);
  if (first <= last) SendMessageW(g.hwnd, LVM_REDRAWITEMS, first, last);
}

void resetGrid(resultsGrid& g) {
  SendMessageW(g.hwnd, LVM_DELETEALLITEMS, 0, 0);
  g.shown.clear();
  g.hostNeed = g.ownerNeed = 0;
  fitGridColumns(g);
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
