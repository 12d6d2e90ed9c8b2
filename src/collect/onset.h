// Where a run's loss begins, as the collector files it across customers: the first lossy hop that the
// loss never leaves again up to the end of the measured path, and the clean hop before it.
#pragma once

#include <vector>

#include "engine/records.h"

enum class runState { clean, lossy, silent };

struct onsetFinding {
  runState state = runState::silent;  // silent: no hop answered at all
  int at = -1;                        // row of the hop where the loss begins; -1 unless lossy
  int cleanBefore = -1;               // row of the nearest clean hop before it; -1: the link starts at the client
};

// The end is the last hop with replies; a run is lossy when that hop loses 1.1 % or more, and its loss
// begins where the report layer's lossOnset says (the verdict and the loss explanation take it from
// there too).
onsetFinding findLossOnset(const std::vector<rowData>& rows);

// "clean", "lossy", "silent"
const char* stateText(runState s);
