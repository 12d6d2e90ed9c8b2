// Owner labels of grid rows.
#pragma once

#include <vector>

#include "engine/records.h"

// Sets the owner of every row, looking at the whole list.
void labelOwners(std::vector<rowData>& rows, bool noASN);
