// The record a finished run hands to the path analysis, which fills verdict and detail.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/records.h"

// Whose side the analysis puts the problem on, or that there is none.
enum class verdictKind { unknown, healthy, client, isp, home, special, transit, destination };

struct verdictKey {
  verdictKey(verdictKind k = verdictKind::unknown, std::string n = {}) : kind(k), name(std::move(n)) {}

  verdictKind kind;
  // The operator's network name (home) or the special address's label (special), as configured.
  std::string name;

  bool operator==(const verdictKey&) const = default;
};

// "CLIENT", "ISP", "TRANSIT", "DESTINATION", "HEALTHY", "UNKNOWN"; the operator's network and a
// special address by their name in upper case.
std::string verdictText(const verdictKey& key);

struct analysisResult {
  std::string targetSpec;
  std::set<ipAddr> targetIPs;
  std::optional<ipAddr> targetAddress;  // the one the run probed; none when nothing resolved
  bool reached = false;
  // The final rows: the hop table the texts show, and the records the analysis reads.
  std::vector<rowData> hops;
  verdictKey verdict;
  std::string detail;
  // The hop the analysis measured to (the destination, or the last hop that answered) and the hop where
  // the loss or added latency it reports begins; 0 when there is none.
  int64_t endTTL = 0;
  int64_t onsetTTL = 0;
  // Answers taken on an IPv4 quote too short to hold the request's random value.
  int64_t shortQuotes = 0;
};

// "KEY — detail", as the verdict line, the assessment and the report show it.
inline std::string verdictLine(const analysisResult& r) {
  return verdictText(r.verdict) + text::kDash + r.detail;
}
