// The results grid and the clipboard. The grid is a report-mode list view that asks for its cell
// texts (LVS_OWNERDATA): a refresh tells it which rows changed, once, instead of setting every cell,
// each of which costs Wine a round trip to its server.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string>
#include <vector>

#include "engine/records.h"
#include "ui/grid_text.h"

struct resultsGrid {
  HWND hwnd = nullptr;
  UINT dpi = 96;
  // The cell texts the list view shows, one entry per row.
  std::vector<std::array<std::wstring, kGridColumns>> shown;
  // What the widest address and the widest owner shown need, in pixels at the grid's DPI.
  int hostNeed = 0, ownerNeed = 0;
};

// The style the grid is created with.
inline constexpr DWORD kGridStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA;

// Extended style and the twelve columns, right after the grid is created; widths at the window's DPI.
void setupGrid(resultsGrid& g, UINT dpi);
// The columns' widths for another DPI, once the grid has its font for it.
void scaleGridColumns(resultsGrid& g, UINT dpi);
// The columns' widths for the grid's width, once it was moved or sized (see ui/grid_columns.h).
void fitGridColumns(const resultsGrid& g);
void renderGrid(resultsGrid& g, const std::vector<gridSection>& grid);
void resetGrid(resultsGrid& g);
// Answers the grid's LVN_GETDISPINFOW with a cell text; true when the notice was the grid's.
bool gridDisplayInfo(const resultsGrid& g, const NMHDR* notice);
// Puts the text on the clipboard as Unicode text; failures leave the clipboard as it was.
void copyClipboard(HWND owner, const std::string& text);
