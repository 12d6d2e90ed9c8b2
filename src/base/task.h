// Work that nobody waits for: it runs on one of the long-lived workers (base/workers.h).
#pragma once

#include <functional>
#include <utility>

#include "base/workers.h"

// False when the system has no thread to give; the task then never runs.
inline bool startDetached(std::function<void()> task) {
  return workers::post(std::move(task));
}
