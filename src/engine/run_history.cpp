/*
 * Keeps one history per hop in a vector, the hop at ttl 1 first, and takes the same lock for every
 * access, so the run can add probes while other threads copy them out.
 */
#include "engine/run_history.h"

void runHistory::clear() {
  std::vector<probeHistory> gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    gone.swap(hops_);
  }
  // Freed outside the lock.
}

void runHistory::add(int ttl, double timeMs, std::optional<double> rttMs) {
  if (ttl < 1) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (hops_.size() < static_cast<size_t>(ttl)) {
    hops_.reserve(static_cast<size_t>(ttl));  // exactly: a path has at most 30 hops
    // A first probe at ttl 5 makes five entries; the four before it stay empty until their own
    // probes come.
    hops_.resize(static_cast<size_t>(ttl));
  }
  hops_[static_cast<size_t>(ttl) - 1].add(timeMs, rttMs);
}

probeHistory runHistory::copyHop(int ttl) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (ttl < 1 || static_cast<size_t>(ttl) > hops_.size()) return probeHistory();
  return hops_[static_cast<size_t>(ttl) - 1];
}

std::vector<probeHistory> runHistory::copyAll() const {
  std::lock_guard<std::mutex> lock(mu_);
  return hops_;
}

size_t runHistory::bytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Spare capacity is added here because the loop reaches only the hops in use.
  size_t n = sizeof(*this) + (hops_.capacity() - hops_.size()) * sizeof(probeHistory);
  for (const probeHistory& h : hops_) n += h.bytes();
  return n;
}
