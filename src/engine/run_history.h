// The probe histories of one run, one per hop, shared between the run that fills them and the readers
// that draw them (the window four times a second, the report at the end). A lock of its own, held only
// for one addition or one copy, so a reader never holds up the sweeps for longer than a copy.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/history.h"

class runHistory {
 public:
  // Forgets every hop: a new run begins.
  void clear();
  // One probe of the hop at ttl (from 1), timeMs since the run began; no round trip means lost.
  void add(int ttl, double timeMs, std::optional<double> rttMs);
  // A copy of one hop's history; an empty one for a hop not probed yet.
  probeHistory copyHop(int ttl) const;
  // Copies of every hop's history, the hop at ttl k at position k - 1.
  std::vector<probeHistory> copyAll() const;
  // Memory held by the histories.
  size_t bytes() const;

 private:
  mutable std::mutex mu_;
  std::vector<probeHistory> hops_;
};
