/*
 * Keeps one draining bucket per key, all behind one mutex. No timer runs: a level is worked out
 * from the seconds since it was stored, whenever take() needs it.
 */
#include "collect/rate_limit.h"

#include <algorithm>
#include <cmath>

double rateLimiter::drained(const bucket& b, int64_t now) const {
  // A clock set back counts as no time passed, so the level cannot grow here.
  const double elapsed = static_cast<double>(std::max<int64_t>(0, now - b.at));
  return std::max(0.0, b.level - elapsed * static_cast<double>(perHour_) / 3600);
}

int64_t rateLimiter::take(const std::string& key, int64_t now) {
  if (perHour_ <= 0) return 0;
  std::lock_guard<std::mutex> lock(mu_);
  // Drained buckets go once a minute, so the map holds only the keys of the last hour.
  if (now - swept_ >= 60) {
    std::erase_if(buckets_, [&](const auto& kv) { return drained(kv.second, now) <= 0; });
    swept_ = now;
  }
  bucket& b = buckets_[key];
  const double level = drained(b, now);
  const double cap = static_cast<double>(perHour_);
  if (level + 1 > cap) {
    // With perHour 120 and a level of 119.5, one more act makes 120.5, and the excess of 0.5
    // drains in 15 s. The 1e-9 keeps rounding noise from adding a second.
    const double wait = (level + 1 - cap) * 3600 / cap;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(wait - 1e-9)));
  }
  b = {level + 1, now};
  return 0;
}

void rateLimiter::giveBack(const std::string& key) {
  if (perHour_ <= 0) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (auto it = buckets_.find(key); it != buckets_.end()) it->second.level = std::max(0.0, it->second.level - 1);
}

size_t rateLimiter::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return buckets_.size();
}
