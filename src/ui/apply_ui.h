// The display tick: take what the tasks handed over, move the window model by what it says, and show
// the result.
#pragma once

#include "ui/shared_state.h"
#include "ui/view.h"

void applyUI(uiView& view, windowState& ws, sharedState& s);
