// The results grid's columns and how they share the grid's width. A support person reads the owner
// first, so the Owner column is wide enough for an owner of 40 characters and widens for a longer one;
// the hops' names are useful but long, so the Name column takes what is left. The sharing is fixed
// whether or not any hop has a name yet: a Name column that appeared with the first name would move
// the owners and every figure right of it under the reader's eyes.
#pragma once

#include <array>

#include "ui/grid_text.h"

struct gridColumn {
  const char* title;
  int width;  // pixels at 96 DPI; for the Name column, the least it keeps
  bool right;
};
inline constexpr int kHostColumn = 1, kNameColumn = 2, kOwnerColumn = 3;
// Sized for what each shows: a dotted IPv4 address, an owner of 40 characters, five-digit counts and
// times, each with the list view's label padding. At 96 DPI they leave the Name column some 120 pixels
// in the window's default size.
inline constexpr std::array<gridColumn, kGridColumns> kGridColumnDefs = {{
    {"Nr", 36, false},
    {"Hostname", 110, false},
    {"Name", 60, false},
    {"Owner / Network", 250, false},
    {"Loss %", 52, true},
    {"Sent", 48, true},
    {"Recv", 48, true},
    {"Best", 46, true},
    {"Avrg", 46, true},
    {"Worst", 46, true},
    {"Last", 46, true},
    {"Jit", 46, true},
}};
// What the list view adds to a text's width for a cell to show it uncut, at 96 DPI.
inline constexpr int kLabelPadding = 12;

using gridWidths = std::array<int, kGridColumns>;

// What the widths are fitted to, in pixels at the grid's DPI.
struct gridRoom {
  int rows = 0;       // the width the rows have with a vertical scroll bar, shown or not
  int hostNeed = 0;   // what the widest address needs, 0 when every one fits the column's own width
  int ownerNeed = 0;  // what the widest owner needs
};

// Every column at its own width (given at the grid's DPI), the Hostname column widened to the widest
// address, the Owner column to the widest owner as far as the Name column keeps its least width, and
// the Name column what is then left, never less than its least. Only then may the columns be wider than
// the rows (and scroll): in a grid narrower than the window's default size gives it, or beside long
// IPv6 addresses.
gridWidths gridColumnWidths(const gridWidths& own, const gridRoom& room);
