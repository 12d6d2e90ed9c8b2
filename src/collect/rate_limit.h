// How often one credential or address may act: reports per token, enrollments per address and per
// enrollment key. Each counts in this collector's memory, so collectors behind one load balancer each
// allow the limit.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// The limits, per hour; 0: none.
struct collectLimits {
  int64_t reportsPerToken = 120;
  int64_t enrollsPerAddress = 10;
  int64_t enrollsPerKey = 5000;
};

// A bucket per key that holds `perHour` and drains evenly over an hour: a burst of up to perHour is
// taken, then one every 3600 / perHour seconds. A key whose bucket has drained is forgotten.
class rateLimiter {
 public:
  explicit rateLimiter(int64_t perHour) : perHour_(perHour) {}

  // 0 when the key may act now (and the act is counted); otherwise the whole seconds until it may.
  int64_t take(const std::string& key, int64_t now);
  // Uncounts an act take() counted, when another limit refused it after all.
  void giveBack(const std::string& key);
  // The keys it holds a bucket for.
  size_t size();

 private:
  struct bucket {
    double level = 0;  // acts counted and not yet drained
    int64_t at = 0;    // when the level was worked out
  };
  double drained(const bucket& b, int64_t now) const;

  const int64_t perHour_;
  std::mutex mu_;
  std::unordered_map<std::string, bucket> buckets_;
  int64_t swept_ = 0;
};
