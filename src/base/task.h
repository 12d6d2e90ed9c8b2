// Work handed to a thread of its own that nobody joins: the caller never waits for it.
#pragma once

#include <functional>
#include <system_error>
#include <thread>

// False when the system has no thread to give; the task then never runs.
inline bool startDetached(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
