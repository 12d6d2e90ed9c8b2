// The window's rules as one table: a state, an event, the state it leads to and what every control
// shows then. The rows follow the window's event table; the controls column is its phase table.
#include <gtest/gtest.h>

#include "ui/window_model.h"

namespace {

using E = windowEvent;
constexpr auto checking = startupPhase::checking, unlocked = startupPhase::done;
constexpr auto idle = runPhase::idle, running = runPhase::running, stoppable = runPhase::stoppable,
               stopping = runPhase::stopping;
constexpr auto atStartUp = updatePhase::startup, noUpdate = updatePhase::idle, manualCheck = updatePhase::checking,
               installing = updatePhase::installing;

// The named states the rows start from and lead to: {start-up, run, update, Update button on, had a run}.
const windowPhase kStartUp{checking, idle, atStartUp, false, false};
const windowPhase kUnlocked{unlocked, idle, noUpdate, false, false};  // before the tick's Rule 3
const windowPhase kIdleNoRunYet{unlocked, idle, noUpdate, true, false};
const windowPhase kIdleAfterRun{unlocked, idle, noUpdate, true, true};

windowPhase with(windowPhase p, runPhase r) {
  p.run = r;
  return p;
}
windowPhase with(windowPhase p, updatePhase u, bool updateOn) {
  p.update = u;
  p.updateOn = updateOn;
  return p;
}

// What the controls show: the Start/Stop caption, then Start/Stop, Host, Update and Assessment Result enabled.
windowControls shows(const char* caption, bool start, bool host, bool update, bool assess) {
  return {caption, start, host, update, assess};
}

}  // namespace

TEST(WindowModel, EveryRuleAsOneTable) {
  const windowControls startUpControls = shows("Start", false, true, false, false);
  struct row {
    const char* rule;
    windowPhase from;
    windowEvent event;
    windowPhase to;
    windowControls controls;
    bool focusHost = false;
  };
  const row rows[] = {
      // The window is shown: Start and Update wait for the start-up check (or its installation).
      {"a tick during the start-up check", kStartUp, E::tick, kStartUp, startUpControls},
      {"an Update click during the start-up check", kStartUp, E::updateRefused, kStartUp, startUpControls},
      // The check ends without a restart: Rule 2 unlocks Start and focuses the Host box, once.
      {"start-up check ends", kStartUp, E::startupCheckEnded, kUnlocked, shows("Start", true, true, false, false),
       true},
      {"Rule 2 happens once in the life of the process", kIdleNoRunYet, E::startupCheckEnded, kIdleNoRunYet,
       shows("Start", true, true, true, false)},
      // Rule 3 on every tick with no update task and no run.
      {"Rule 3 enables Update", kUnlocked, E::tick, kIdleNoRunYet, shows("Start", true, true, true, false)},
      {"no Rule 3 while a run goes on", with(kUnlocked, running), E::tick, with(kUnlocked, running),
       shows("Stop", false, false, false, false)},
      {"no Rule 3 while a check goes on", with(kIdleNoRunYet, manualCheck, false), E::tick,
       with(kIdleNoRunYet, manualCheck, false), shows("Start", true, true, false, false)},
      // Start refused (no host, no target): nothing changes.
      {"Start refused", kIdleNoRunYet, E::startRefused, kIdleNoRunYet, shows("Start", true, true, true, false)},
      // Start accepted: Stop waits for 30 probes at hop 1; Update keeps its state.
      {"Start accepted", kIdleAfterRun, E::startAccepted, with(kIdleAfterRun, running),
       shows("Stop", false, false, true, false)},
      {"Start accepted during a check", with(kIdleAfterRun, manualCheck, false), E::startAccepted,
       with(with(kIdleAfterRun, manualCheck, false), running), shows("Stop", false, false, false, false)},
      // Rule 1: hop 1 has had 30 probes.
      {"Rule 1 enables Stop", with(kIdleAfterRun, running), E::stopAllowed, with(kIdleAfterRun, stoppable),
       shows("Stop", true, false, true, false)},
      {"Rule 1 only during a run", kIdleAfterRun, E::stopAllowed, kIdleAfterRun,
       shows("Start", true, true, true, true)},
      {"a tick with Stop enabled", with(kIdleAfterRun, stoppable), E::tick, with(kIdleAfterRun, stoppable),
       shows("Stop", true, false, true, false)},
      // Stop clicked: the run finishes its analysis and report behind "Stopping…".
      {"Stop clicked", with(kIdleAfterRun, stoppable), E::stopClicked, with(kIdleAfterRun, stopping),
       shows("Stopping…", false, false, true, false)},
      {"a tick while stopping", with(kIdleAfterRun, stopping), E::tick, with(kIdleAfterRun, stopping),
       shows("Stopping…", false, false, true, false)},
      // The run keeps saying Stop is allowed after every sweep, and the tick passes it on every time.
      {"Stop stays off after the click", with(kIdleAfterRun, stopping), E::stopAllowed,
       with(kIdleAfterRun, stopping), shows("Stopping…", false, false, true, false)},
      // Rule 4: the run task ended, by time, by Stop or early.
      {"the run ends before Stop", with(kIdleNoRunYet, running), E::runEnded, kIdleAfterRun,
       shows("Start", true, true, true, true)},
      {"the run ends after Stop was allowed", with(kIdleNoRunYet, stoppable), E::runEnded, kIdleAfterRun,
       shows("Start", true, true, true, true)},
      {"the run ends after Stop", with(kIdleNoRunYet, stopping), E::runEnded, kIdleAfterRun,
       shows("Start", true, true, true, true)},
      {"Rule 4 once per run", kIdleAfterRun, E::runEnded, kIdleAfterRun, shows("Start", true, true, true, true)},
      {"the run ends with Update off: Rule 3 waits for the next tick",
       with(with(kIdleAfterRun, manualCheck, false), running), E::runEnded, with(kIdleAfterRun, manualCheck, false),
       shows("Start", true, true, false, true)},
      // Update clicks.
      {"Update refused", with(kIdleAfterRun, running), E::updateRefused, with(kIdleAfterRun, running),
       shows("Stop", false, false, true, false)},
      {"Update starts a check", kIdleAfterRun, E::updateCheckBegan, with(kIdleAfterRun, manualCheck, false),
       shows("Start", true, true, false, true)},
      {"Update starts an installation", kIdleAfterRun, E::installBegan, with(kIdleAfterRun, installing, false),
       shows("Start", false, true, false, true)},
      {"a tick during an installation", with(kIdleAfterRun, installing, false), E::tick,
       with(kIdleAfterRun, installing, false), shows("Start", false, true, false, true)},
      // The tasks end: Update comes back on the next tick, Start at once after a failed installation.
      {"the check ends", with(kIdleAfterRun, manualCheck, false), E::updateTaskEnded,
       with(kIdleAfterRun, noUpdate, false), shows("Start", true, true, false, true)},
      {"the installation fails", with(kIdleAfterRun, installing, false), E::updateTaskEnded,
       with(kIdleAfterRun, noUpdate, false), shows("Start", true, true, false, true)},
      {"the tick after", with(kIdleAfterRun, noUpdate, false), E::tick, kIdleAfterRun,
       shows("Start", true, true, true, true)},
      {"the check ends during a run", with(with(kIdleAfterRun, manualCheck, false), running), E::updateTaskEnded,
       with(with(kIdleAfterRun, noUpdate, false), running), shows("Stop", false, false, false, false)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.rule);
    windowModel m(r.from);
    EXPECT_EQ(m.on(r.event), r.focusHost);
    EXPECT_TRUE(m.phase() == r.to);
    const windowControls got = m.shown();
    EXPECT_EQ(got.startCaption, r.controls.startCaption);
    EXPECT_EQ(got.startEnabled, r.controls.startEnabled) << "Start/Stop";
    EXPECT_EQ(got.hostEnabled, r.controls.hostEnabled) << "Host box";
    EXPECT_EQ(got.updateEnabled, r.controls.updateEnabled) << "Update";
    EXPECT_EQ(got.assessEnabled, r.controls.assessEnabled) << "Assessment Result";
  }
  EXPECT_EQ(windowModel().shown(), startUpControls) << "the window as it is shown";
  EXPECT_TRUE(windowModel().phase() == kStartUp);
}

TEST(WindowModel, WhatAClickMeans) {
  struct {
    windowPhase state;
    bool stop, update;
  } cases[] = {
      {kStartUp, false, false},                                 // Update waits for the start-up check
      {kIdleNoRunYet, false, true},                             // Start, and an Update click is taken
      {with(kIdleAfterRun, running), true, false},              // Start/Stop is Stop; Update is refused
      {with(kIdleAfterRun, stopping), true, false},             // still the run's, until it ends
      {with(kIdleAfterRun, manualCheck, false), false, false},  // Update is refused while a check goes on
  };
  for (const auto& c : cases) {
    windowModel m(c.state);
    EXPECT_EQ(m.runGoingOn(), c.stop);
    EXPECT_EQ(m.updateMayStart(), c.update);
  }
}
