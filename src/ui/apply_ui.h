// The 250 ms timer's work: take what the workers handed over and apply the window's four rules.
#pragma once

#include "ui/view.h"

struct sharedState;

void applyUI(uiView& view, windowState& ws, sharedState& s);
