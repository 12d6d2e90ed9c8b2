// The real parts put around a diagnostic run: the system's ICMP and clock, the owner labels, the
// report layer with AS lookups over DNS and Telegram delivery, and the window's shared state.
#pragma once

#include "app/app_context.h"
#include "engine/run.h"
#include "report/run_report.h"

// The report layer's outside parts: DNS for AS data, the local clock, Telegram, and the window's
// shared state for the assessment.
reportServices systemReportServices(appContext& ctx);
runServices systemRunServices(appContext& ctx);
