#include "collect/onset_table.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

namespace {

double median(std::vector<double>& v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

struct tally {
  std::unordered_set<int64_t> reporters;
  std::vector<double> losses;
  int64_t first = INT64_MAX, last = INT64_MIN;
  std::set<std::string> verdicts;
};

}  // namespace

std::vector<onsetRow> onsetTable(const std::vector<onsetSample>& samples, const onsetPlaces& places) {
  std::unordered_map<int64_t, tally> byPlace;
  for (const auto& s : samples) {
    tally& t = byPlace[s.onsetId];
    t.reporters.insert(s.reporterId);
    t.losses.push_back(s.loss);
    t.first = std::min(t.first, s.started);
    t.last = std::max(t.last, s.started);
    t.verdicts.insert(s.verdict);
  }
  std::vector<onsetRow> rows;
  rows.reserve(byPlace.size());
  for (auto& [id, t] : byPlace) {
    onsetRow r;
    if (auto p = places.find(id); p != places.end()) {
      r.network = p->second.network;
      r.asn = p->second.asn;
      r.owner = p->second.owner;
      r.linkFrom = p->second.linkFrom;
      r.linkTo = p->second.linkTo;
    }
    r.reporters = static_cast<int64_t>(t.reporters.size());
    r.runs = static_cast<int64_t>(t.losses.size());
    r.medianLoss = median(t.losses);
    r.firstSeen = t.first;
    r.lastSeen = t.last;
    r.verdicts.assign(t.verdicts.begin(), t.verdicts.end());
    rows.push_back(std::move(r));
  }
  std::sort(rows.begin(), rows.end(), [](const onsetRow& a, const onsetRow& b) {
    return std::tie(b.reporters, b.runs, b.lastSeen, a.network, a.linkFrom, a.linkTo) <
           std::tie(a.reporters, a.runs, a.lastSeen, b.network, b.linkFrom, b.linkTo);
  });
  return rows;
}

std::vector<networkSeries> topNetworks(const std::vector<onsetSample>& samples, const onsetPlaces& places, size_t top) {
  struct perNetwork {
    std::string owner;
    std::unordered_set<int64_t> reporters;
    std::map<int64_t, int64_t> hours;
  };
  std::map<std::string, perNetwork> byNetwork;
  for (const auto& s : samples) {
    const auto p = places.find(s.onsetId);
    if (p == places.end()) continue;
    perNetwork& n = byNetwork[p->second.network];
    if (n.owner.empty()) n.owner = p->second.owner;
    n.reporters.insert(s.reporterId);
    n.hours[hourOf(s.started)]++;
  }
  std::vector<networkSeries> out;
  for (auto& [network, n] : byNetwork) {
    networkSeries s;
    s.network = network;
    s.owner = n.owner;
    s.reporters = static_cast<int64_t>(n.reporters.size());
    s.lossyByHour.assign(n.hours.begin(), n.hours.end());
    out.push_back(std::move(s));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const networkSeries& a, const networkSeries& b) { return a.reporters > b.reporters; });
  if (out.size() > top) out.resize(top);
  return out;
}
