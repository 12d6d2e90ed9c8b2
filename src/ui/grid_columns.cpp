/*
 * Settles the Hostname width first, then Owner, then Name, as each one limits the next.
 */
#include "ui/grid_columns.h"

#include <algorithm>
#include <numeric>

gridWidths gridColumnWidths(const gridWidths& own, const gridRoom& room) {
  gridWidths w = own;
  w[kHostColumn] = std::max(own[kHostColumn], room.hostNeed);
  const int others = std::accumulate(w.begin(), w.end(), 0) - w[kNameColumn] - w[kOwnerColumn];
  const int nameLeast = own[kNameColumn];
  // With 900 for the rows, 524 for the others and 60 for Name, an owner needing 400 gets 316.
  w[kOwnerColumn] = std::max(own[kOwnerColumn], std::min(room.ownerNeed, room.rows - others - nameLeast));
  w[kNameColumn] = std::max(nameLeast, room.rows - others - w[kOwnerColumn]);
  return w;
}
