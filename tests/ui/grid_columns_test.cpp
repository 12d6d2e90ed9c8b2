/*
 * Checks how the grid shares its width among the address, owner and name columns while the others
 * keep their own widths. Each case gives the width of the rows and the widths the address and
 * owner texts need, then the three widths expected. The expectations are built from the column
 * definitions, so they follow a change there.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ui/grid_columns.h"

TEST(GridColumns, OwnerFirstAndNamesTakeWhatIsLeft) {
  gridWidths own{};
  for (int i = 0; i < kGridColumns; i++) own[i] = kGridColumnDefs[i].width;
  const int fixed =
      std::accumulate(own.begin(), own.end(), 0) - own[kNameColumn] - own[kOwnerColumn] - own[kHostColumn];
  const int host = own[kHostColumn], owner = own[kOwnerColumn], least = own[kNameColumn];
  // Leaves the names 130 at the own widths. An owner needing 20 more leaves them 110; with 300
  // more room as well they get 300 + 130 - 20 = 410.
  const int room = fixed + host + owner + 130;
  struct {
    const char* what;
    gridRoom given;
    int host, owner, name;
  } cases[] = {
      {"no need beyond the own widths", {room, 0, 0}, host, owner, 130},
      {"an owner that needs less keeps the column's width", {room, 0, owner - 40}, host, owner, 130},
      {"a longer owner widens its column, the names give", {room, 0, owner + 20}, host, owner + 20, 110},
      {"an owner longer still stops where the names keep their least",
       {room, 0, owner + 500},
       host,
       owner + 130 - least,
       least},
      {"a long address widens its column, the names give", {room, host + 100, 0}, host + 100, owner, least},
      {"a grid narrower than its columns: every own width, and they scroll",
       {room - 400, 0, owner + 20},
       host,
       owner,
       least},
      {"a wider grid: all the more for the names", {room + 300, 0, owner + 20}, host, owner + 20, 410},
  };
  for (const auto& c : cases) {
    const gridWidths w = gridColumnWidths(own, c.given);
    EXPECT_EQ(w[kHostColumn], c.host) << c.what;
    EXPECT_EQ(w[kOwnerColumn], c.owner) << c.what;
    EXPECT_EQ(w[kNameColumn], c.name) << c.what;
    for (int i = 0; i < kGridColumns; i++)
      if (i != kHostColumn && i != kOwnerColumn && i != kNameColumn) {
        EXPECT_EQ(w[i], own[i]) << c.what;
      }
    // The names take exactly what is left, so the columns fill the rows whenever they fit.
    const int total = std::accumulate(w.begin(), w.end(), 0);
    // At their least width the names can give no more, so the columns may be wider than the rows
    // and the sum is not checked.
    if (c.name > least) {
      EXPECT_EQ(total, c.given.rows) << c.what;
    }
  }
}
