// The Start/Stop and Assessment Result commands.
#pragma once

#include <functional>

#include "config/settings.h"
#include "engine/run.h"
#include "engine/run_both.h"
#include "report/run_report.h"
#include "ui/shared_state.h"
#include "ui/view.h"

// Starts the run task for this request.
using runStarter = std::function<void(runRequest)>;

// Where a run started from the window reports: the settings' bot and chat, never a site label.
reportDelivery windowDelivery(const Config& stored);

void onButton(uiView& view, windowState& ws, const Config& stored, sharedState& s, const runStarter& start);
void onAssess(uiView& view, sharedState& s);
// Where the window keeps a run's assessment: in the shared state, with Windows line ends throughout, as
// the assessment window shows its text as it is.
assessmentSink windowAssessmentSink(sharedState& s);
// What a run task does once the run is over (the report is then out): a status line to show, or empty.
using afterRun = std::function<std::string()>;
// The run task's body: the run with the window's callbacks, then what comes after it, then, however it
// ended, the end marker.
void runTaskBody(const runRequest& req, const runServices& svc, sharedState& s, const afterRun& after = {});
// The run task on a worker of its own.
void startRunTask(runRequest req, runServices svc, sharedState& s, afterRun after = {});
// The same for a run of both families: their rows in two sections, the comparison's verdict, and
// "Done. …" once the report of both is made.
void runBothTaskBody(const runRequest& req, const bothServices& svc, sharedState& s, const afterRun& after = {});
void startBothTask(runRequest req, bothServices svc, sharedState& s, afterRun after = {});
// Where the window hears the comparison of a run of both: its verdict line.
std::function<void(const familyComparison&)> windowComparisonSink(sharedState& s);
