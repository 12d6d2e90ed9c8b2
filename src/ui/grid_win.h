// The results grid (a report-mode list view) and the clipboard.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "engine/records.h"
#include "ui/grid_text.h"

struct resultsGrid {
  HWND hwnd = nullptr;
  // The cell texts the list view shows now, one entry per item: a refresh writes only what changed.
  std::vector<std::array<std::string, kGridColumns>> shown;
};

// Extended style and the eleven columns, right after the grid is created.
void setupGrid(const resultsGrid& g);
void renderGrid(resultsGrid& g, const std::vector<rowData>& rows);
void resetGrid(resultsGrid& g);
// Puts the text on the clipboard as Unicode text; failures leave the clipboard as it was.
void copyClipboard(HWND owner, const std::string& text);
