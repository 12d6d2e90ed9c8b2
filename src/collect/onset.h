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

// The end is the last hop with replies; a run is lossy when that hop loses 1.1 % or more. Loss that
// stops before the end is a router rate-limiting its own replies, not loss of traffic, so the onset is
// the earliest lossy hop with no clean hop between it and the end (silent hops in between count as
// neither).
onsetFinding findLossOnset(const std::vector<rowData>& rows);

// "clean", "lossy", "silent"
const char* stateText(runState s);
