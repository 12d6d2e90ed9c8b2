// The Start/Stop and Assessment Result commands.
#pragma once

#include <functional>

#include "config/settings.h"
#include "engine/run.h"
#include "ui/shared_state.h"
#include "ui/view.h"

// Starts the run task with its own configuration.
using runStarter = std::function<void(Config)>;

void onButton(uiView& view, windowState& ws, const Config& stored, sharedState& s, const runStarter& start);
void onAssess(uiView& view, sharedState& s);
// The run task's body: the run with the window's callbacks, then, however it ended, the end marker.
void runTaskBody(const Config& cfg, const runServices& svc, sharedState& s);
// The run task on a worker of its own.
void startRunTask(Config cfg, runServices svc, sharedState& s);
