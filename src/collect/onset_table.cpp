/*
 * Turns the tallies of places and hours into the rows of the onset table and the hourly series of
 * the leading networks. Both functions gather tallies into one sum per key and count distinct ids
 * only once everything is in. onsetTable groups by onset id and keeps places it has no names for;
 * topNetworks needs the name as its key, so it skips those.
 */
#include "collect/onset_table.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

// Many hours' tallies of one place (or network) added up: the lists appended and put in order once at
// the end, rather than merged in order hour by hour.
struct sum {
  int64_t runs = 0;
  int64_t first = INT64_MAX, last = INT64_MIN;
  std::vector<int64_t> reporters;
  std::vector<int64_t> networks;
  // Kept ordered by loss, because medianLoss walks the pairs in ascending order.
  std::map<int64_t, int64_t> losses;
  std::set<std::string> verdicts;

  void add(const onsetTally& t) {
    runs += t.runs;
    first = std::min(first, t.first);
    last = std::max(last, t.last);
    reporters.insert(reporters.end(), t.reporters.begin(), t.reporters.end());
    networks.insert(networks.end(), t.networks.begin(), t.networks.end());
    for (const auto& [tenths, n] : t.losses) losses[tenths] += n;
    verdicts.insert(t.verdicts.begin(), t.verdicts.end());
  }
  // Distinct counts cannot be added up across hours: the ids are, and counted once here.
  static int64_t distinct(std::vector<int64_t>& ids) {
    // unique removes only neighbours, so the ids are sorted first: 7, 3, 7 becomes 3, 7 and counts
    // 2.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return static_cast<int64_t>(ids.size());
  }
};

}  // namespace

std::vector<onsetRow> onsetTable(const std::vector<onsetTally>& tallies, const onsetPlaces& places) {
  std::unordered_map<int64_t, sum> byPlace;
  for (const auto& t : tallies) byPlace[t.onsetId].add(t);
  std::vector<onsetRow> rows;
  rows.reserve(byPlace.size());
  for (auto& [id, t] : byPlace) {
    onsetRow r;
    // An id without a known place still gets its row, with the names left empty.
    if (auto p = places.find(id); p != places.end()) {
      r.network = p->second.network;
      r.asn = p->second.asn;
      r.owner = p->second.owner;
      r.linkFrom = p->second.linkFrom;
      r.linkTo = p->second.linkTo;
      r.ownNetworks = p->second.own;
    }
    r.reporters = sum::distinct(t.reporters);
    r.sourceNetworks = sum::distinct(t.networks);
    r.runs = t.runs;
    r.medianLoss = medianLoss({t.losses.begin(), t.losses.end()});
    r.firstSeen = t.first;
    r.lastSeen = t.last;
    r.verdicts.assign(t.verdicts.begin(), t.verdicts.end());
    rows.push_back(std::move(r));
  }
  // Swapping a and b in the first three fields puts larger values first, while the names run
  // upward: 5 reporters with 2 runs come before 4 reporters with 90.
  std::sort(rows.begin(), rows.end(), [](const onsetRow& a, const onsetRow& b) {
    return std::tie(b.reporters, b.runs, b.lastSeen, a.network, a.ownNetworks, a.linkFrom, a.linkTo) <
           std::tie(a.reporters, a.runs, a.lastSeen, b.network, b.ownNetworks, b.linkFrom, b.linkTo);
  });
  return rows;
}

std::vector<networkSeries> topNetworks(const std::vector<onsetTally>& tallies, const onsetPlaces& places, size_t top) {
  struct perNetwork {
    std::string owner;
    sum all;
    std::map<int64_t, int64_t> hours;
  };
  std::map<std::string, perNetwork> byNetwork;
  for (const auto& t : tallies) {
    const auto p = places.find(t.onsetId);
    if (p == places.end()) continue;
    perNetwork& n = byNetwork[p->second.network];
    if (n.owner.empty()) n.owner = p->second.owner;
    n.all.add(t);
    // Places of one network can share an hour, so their runs are added up.
    n.hours[t.hour] += t.runs;
  }
  std::vector<networkSeries> out;
  for (auto& [network, n] : byNetwork) {
    networkSeries s;
    s.network = network;
    s.owner = n.owner;
    s.reporters = sum::distinct(n.all.reporters);
    s.sourceNetworks = sum::distinct(n.all.networks);
    s.lossyByHour.assign(n.hours.begin(), n.hours.end());
    out.push_back(std::move(s));
  }
  // The map hands the networks over by name, and the stable sort keeps that order among equal
  // reporter counts.
  std::stable_sort(out.begin(), out.end(),
                   [](const networkSeries& a, const networkSeries& b) { return a.reporters > b.reporters; });
  if (out.size() > top) out.resize(top);
  return out;
}
