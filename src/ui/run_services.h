// Puts the real stages around a diagnostic run together: system ICMP and clock, AS enrichment,
// analysis, report texts, Telegram delivery and the window's shared state.
#pragma once

#include "engine/run.h"

runServices systemRunServices();
// The run task's body: the run with the window's callbacks, then the end-of-run marker.
void runTaskBody(const Config& cfg, const runServices& svc);
