#include "engine/history.h"

#include <algorithm>
#include <cmath>

namespace {

// The first bucket width: one sweep of the run.
constexpr double kFirstBucketMs = 1000;

void fold(historyEntry& into, const historyEntry& e) {
  if (e.answered() > 0) {
    into.minMs = into.answered() > 0 ? std::min(into.minMs, e.minMs) : e.minMs;
    into.maxMs = into.answered() > 0 ? std::max(into.maxMs, e.maxMs) : e.maxMs;
    into.sumMs += e.sumMs;
  }
  into.sent += e.sent;
  into.lost += e.lost;
}

}  // namespace

// Room for at least two entries, so a merge can always halve the history.
probeHistory::probeHistory(size_t maxEntries) : maxEntries_(std::max<size_t>(maxEntries, 2)) {}

void probeHistory::add(double timeMs, std::optional<double> rttMs) {
  if (!std::isfinite(timeMs) || timeMs < spanMs_) timeMs = spanMs_;
  spanMs_ = timeMs;

  historyEntry e;
  e.sent = 1;
  if (rttMs && std::isfinite(*rttMs) && *rttMs >= 0) {
    e.minMs = e.maxMs = e.sumMs = *rttMs;
  } else {
    e.lost = 1;
  }
  const auto startOf = [&] { return bucketMs_ > 0 ? std::floor(timeMs / bucketMs_) * bucketMs_ : timeMs; };

  e.timeMs = startOf();
  if (foldIntoLast(e)) return;
  if (entries_.size() == maxEntries_) {
    // Full: buckets twice as wide until half the room is free again. A hop probed now and then leaves
    // gaps, so one doubling may not be enough.
    regroup(bucketMs_ > 0 ? bucketMs_ * 2 : kFirstBucketMs);
    while (entries_.size() > maxEntries_ / 2) regroup(bucketMs_ * 2);
    e.timeMs = startOf();
    if (foldIntoLast(e)) return;
  }
  // Grown by hand so the capacity never passes maxEntries, whatever the library's growth factor.
  if (entries_.size() == entries_.capacity())
    entries_.reserve(std::min(std::max<size_t>(16, entries_.capacity() * 2), maxEntries_));
  entries_.push_back(e);
}

bool probeHistory::foldIntoLast(const historyEntry& e) {
  if (bucketMs_ == 0 || entries_.empty() || entries_.back().timeMs != e.timeMs) return false;
  fold(entries_.back(), e);
  return true;
}

void probeHistory::regroup(double widthMs) {
  size_t out = 0;
  for (historyEntry e : entries_) {
    e.timeMs = std::floor(e.timeMs / widthMs) * widthMs;
    if (out > 0 && entries_[out - 1].timeMs == e.timeMs)
      fold(entries_[out - 1], e);
    else
      entries_[out++] = e;
  }
  entries_.resize(out);
  bucketMs_ = widthMs;
}

size_t probeHistory::bytes() const {
  return sizeof(*this) + entries_.capacity() * sizeof(historyEntry);
}
