// The probes of one hop over the whole run, for the timeline picture: each probe's time and round trip
// while they fit, then time buckets that widen as the run grows, so memory stays fixed for any run length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One probe, or the probes of one time bucket. Round trips are over the answered probes only.
struct historyEntry {
  double timeMs = 0;  // the probe's time since the run began, or the start of its bucket
  uint32_t sent = 0;  // 1 for a single probe
  uint32_t lost = 0;
  double minMs = 0;  // 0 when nothing was answered
  double maxMs = 0;
  double sumMs = 0;

  uint32_t answered() const { return sent - lost; }
  double avgMs() const { return answered() > 0 ? sumMs / answered() : 0; }
};

// Enough for a picture a few thousand pixels wide: once merged, a history keeps 2048 to 4096 columns.
// 160 KiB of entries at most: 30 hops of a run of any length stay under 5 MiB.
inline constexpr size_t kHistoryEntries = 4096;

// The history is a plain value with nothing shared: copying it copies at most maxEntries entries
// (160 KB by default, a few microseconds). The run owns the histories and changes them under a lock of
// its own; a reader (the window, 4 times a second) copies the one hop it draws under that lock and draws
// from its copy without holding it.
class probeHistory {
 public:
  explicit probeHistory(size_t maxEntries = kHistoryEntries);

  // One probe at timeMs since the run began; no value means lost. Times go forward: an earlier (or
  // non-finite) time counts as the latest one so far. A round trip that is not a finite number of zero or
  // more counts as lost, so no picture gets a NaN. Amortised O(1): a merge pass over the full history
  // happens only after at least maxEntries/2 new entries.
  void add(double timeMs, std::optional<double> rttMs);

  // In time order. Single probes while bucketMs() is 0; otherwise buckets with timeMs a multiple of
  // bucketMs(), empty ones left out.
  std::span<const historyEntry> entries() const { return entries_; }
  // 0 while the entries are single probes, then 1 s, 2 s, 4 s, ... as the run grows.
  double bucketMs() const { return bucketMs_; }
  // Time of the latest probe; 0 when there is none.
  double spanMs() const { return spanMs_; }
  // Memory held, by capacity: the object and its entry storage.
  size_t bytes() const;

 private:
  void regroup(double widthMs);
  bool foldIntoLast(const historyEntry& e);

  std::vector<historyEntry> entries_;
  size_t maxEntries_;
  double bucketMs_ = 0;
  double spanMs_ = 0;
};
