// The main window's state in one place: the phases of the start-up check, the run and the update,
// the events that move them, and what each control shows in every state. Plain C++ without locks:
// the window thread alone owns it, and what the tasks report reaches it on the display tick.
#pragma once

#include <string>

enum class startupPhase { checking, done };                  // Start is unlocked once, when the check ends
enum class runPhase { idle, running, stoppable, stopping };  // stoppable: hop 1 has had 30 probes
enum class updatePhase { startup, idle, checking, installing };

enum class windowEvent {
  startupCheckEnded,  // the start-up task ended without restarting (seen on a tick: Rule 2)
  tick,               // every display tick (Rule 3)
  stopAllowed,        // the run has probed hop 1 thirty times (seen on a tick: Rule 1)
  runEnded,           // the run task ended, whichever way (seen on a tick: Rule 4)
  startRefused,       // an empty Host text or no target
  startAccepted,
  stopClicked,
  updateRefused,  // an update task or a run is going on
  updateCheckBegan,
  installBegan,
  updateTaskEnded,  // a check that ended, or an installation that failed
};

struct windowPhase {
  startupPhase startup = startupPhase::checking;
  runPhase run = runPhase::idle;
  updatePhase update = updatePhase::startup;
  bool updateOn = false;  // the Update button: through a run it keeps the state it had at the start
  bool hadRun = false;    // a run has ended, so Assessment Result has something to say

  bool operator==(const windowPhase&) const = default;
};

// The Start/Stop button, the Host box, Update and Assessment Result; Exit and Copy are always enabled.
struct windowControls {
  std::string startCaption = "Start";
  bool startEnabled = false;
  bool hostEnabled = true;
  bool updateEnabled = false;
  bool assessEnabled = false;

  bool operator==(const windowControls&) const = default;
};

class windowModel {
 public:
  windowModel() = default;
  explicit windowModel(const windowPhase& p) : p_(p) {}

  // Moves on; true when the Host box is to take the focus (the one unlock of Start).
  bool on(windowEvent e);
  const windowPhase& phase() const { return p_; }
  windowControls shown() const;
  // A Start/Stop click means Stop.
  bool runGoingOn() const { return p_.run != runPhase::idle; }
  // An Update click may start a check or an installation.
  bool updateMayStart() const { return p_.update == updatePhase::idle && p_.run == runPhase::idle; }

 private:
  windowPhase p_;
};
