// What lives as long as the process, made once in main and handed down instead of kept in globals:
// the settings as read, the operator's identity lists with the addresses learned to be its own, the
// owner labels, and the state the tasks share with the window. A test makes a fresh one.
#pragma once

#include <memory>

#include "config/settings.h"
#include "engine/run_history.h"
#include "ownership/classify.h"
#include "ownership/names.h"
#include "ownership/owners.h"
#include "ui/shared_state.h"

struct appContext {
  // The system's owner lookups (asnLookup on tasks of their own).
  explicit appContext(configResult settings);
  appContext(configResult settings, ownerLookupFn lookup, taskStarter start);
  appContext(const appContext&) = delete;
  appContext& operator=(const appContext&) = delete;

  Config storedConfig;
  std::shared_ptr<addressBook> addresses;
  ownerLabels owners;
  hopNames names;  // the system's reverse lookups
  sharedState shared;
  // The probes of the current (or last) run: the run writes them, the timeline window reads them. A run
  // of both families keeps its IPv6 probes in the second.
  std::shared_ptr<runHistory> history = std::make_shared<runHistory>();
  std::shared_ptr<runHistory> history6 = std::make_shared<runHistory>();
};
