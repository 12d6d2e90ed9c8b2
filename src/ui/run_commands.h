// The Start/Stop and Assessment Result commands.
#pragma once

#include <functional>

#include "config/settings.h"
#include "ui/view.h"

// Starts the run task with its own configuration.
using runStarter = std::function<void(Config)>;

void onButton(uiView& view, windowState& ws, const Config& stored, const runStarter& start);
void onAssess(uiView& view);
// The run task on a thread of its own: the run with the window's callbacks, then the end marker.
void startRunTask(Config cfg);
