/*
 * Keeps the phases of start-up, run and update, moves them by events, and derives the controls
 * from them. Controls are computed afresh on each call to shown, so they cannot drift from the
 * phases.
 */
#include "ui/window_model.h"

bool windowModel::on(windowEvent e) {
  switch (e) {
    case windowEvent::startupCheckEnded:
      if (p_.update == updatePhase::startup) p_.update = updatePhase::idle;
      // A repeated end returns false, so the Host box takes the focus once.
      if (p_.startup == startupPhase::done) return false;
      p_.startup = startupPhase::done;
      return true;
    case windowEvent::tick:
      // Update is switched on only here, when all three phases are at rest; after a failed
      // installation it therefore returns on the next tick.
      if (p_.update == updatePhase::idle && p_.startup == startupPhase::done && p_.run == runPhase::idle)
        p_.updateOn = true;
      return false;
    case windowEvent::stopAllowed:
      // A late permission must not turn a run that is already stopping back into a stoppable one.
      if (p_.run == runPhase::running) p_.run = runPhase::stoppable;
      return false;
    case windowEvent::runEnded:
      // Without a run in progress hadRun stays as it was.
      if (p_.run == runPhase::idle) return false;
      p_.run = runPhase::idle;
      p_.hadRun = true;
      return false;
    case windowEvent::startAccepted:
      p_.run = runPhase::running;
      return false;
    case windowEvent::stopClicked:
      if (p_.run != runPhase::idle) p_.run = runPhase::stopping;
      return false;
    case windowEvent::updateCheckBegan:
      p_.update = updatePhase::checking;
      p_.updateOn = false;
      return false;
    case windowEvent::installBegan:
      p_.update = updatePhase::installing;
      p_.updateOn = false;
      return false;
    case windowEvent::updateTaskEnded:
      // The start-up phase is left only through startupCheckEnded.
      if (p_.update != updatePhase::startup) p_.update = updatePhase::idle;
      return false;
    case windowEvent::startRefused:
    case windowEvent::updateRefused:
      return false;
  }
  return false;
}

windowControls windowModel::shown() const {
  windowControls c;
  switch (p_.run) {
    case runPhase::idle:
      c.startCaption = "Start";
      // An installation takes Start away; when it fails, Start comes back with Update.
      c.startEnabled = p_.startup == startupPhase::done && p_.update != updatePhase::installing;
      break;
    // The caption already says Stop, but the button keeps its disabled default until stopAllowed
    // arrives.
    case runPhase::running:
      c.startCaption = "Stop";
      break;
    case runPhase::stoppable:
      c.startCaption = "Stop";
      c.startEnabled = true;
      break;
    case runPhase::stopping:
      c.startCaption = "Stopping…";
      break;
  }
  c.hostEnabled = p_.run == runPhase::idle;
  c.updateEnabled = p_.updateOn;
  c.assessEnabled = p_.run == runPhase::idle && p_.hadRun;
  return c;
}
