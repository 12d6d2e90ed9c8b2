#include "ui/grid_win.h"

#include <commctrl.h>

#include <cstring>

#include "ui/grid_text.h"
#include "ui/window_helpers_win.h"

namespace {

struct column {
  const char* title;
  int width;
  int fmt;
};
const column kColumns[kGridColumns] = {
    {"Nr", 36, LVCFMT_LEFT},      {"Hostname", 150, LVCFMT_LEFT}, {"Owner / Network", 220, LVCFMT_LEFT},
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

void insertRow(HWND grid, int index) {
  wchar_t empty[1] = {0};
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = index;
  it.pszText = empty;
  SendMessageW(grid, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

void setCell(HWND grid, int row, int col, const std::string& textIn) {
  std::wstring text = u16(textIn);
  LVITEMW it{};
  it.iSubItem = col;
  it.pszText = text.data();
  SendMessageW(grid, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
}

}  // namespace

void setupGrid(const resultsGrid& g) {
  SendMessageW(g.hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < kGridColumns; i++) insertColumn(g.hwnd, i, kColumns[i].width, kColumns[i].fmt, kColumns[i].title);
}

void renderGrid(resultsGrid& g, const std::vector<rowData>& rows) {
  // A new item starts with empty cells, as insertRow makes it.
  while (g.shown.size() < rows.size()) {
    insertRow(g.hwnd, static_cast<int>(g.shown.size()));
    g.shown.emplace_back();
  }
  // A hand-over may hold fewer rows than the last (trailing silent hops drop out): no stale items.
  while (g.shown.size() > rows.size()) {
    g.shown.pop_back();
    SendMessageW(g.hwnd, LVM_DELETEITEM, static_cast<WPARAM>(g.shown.size()), 0);
  }
  // Four times a second most cells read as before: writing only the changed ones spares the list
  // view a redraw of every cell.
  for (size_t i = 0; i < rows.size(); i++) {
    auto cells = gridCells(rows[i]);
    for (int c = 0; c < kGridColumns; c++) {
      if (cells[c] == g.shown[i][c]) continue;
      setCell(g.hwnd, static_cast<int>(i), c, cells[c]);
      g.shown[i][c] = std::move(cells[c]);
    }
  }
}

void resetGrid(resultsGrid& g) {
  SendMessageW(g.hwnd, LVM_DELETEALLITEMS, 0, 0);
  g.shown.clear();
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
