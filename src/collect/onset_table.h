// The "where loss begins" table and the chart's series from the lossy runs of a window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/store.h"

// One lossy run of the window, as the store's index holds it.
struct onsetSample {
  int64_t onsetId = 0;
  int64_t reporterId = 0;
  double loss = 0;
  int64_t started = 0;
  std::string verdict;
};

// The network and link an onset id stands for.
struct onsetPlace {
  std::string network;
  std::string asn;
  std::string owner;
  std::string linkFrom;
  std::string linkTo;
};
using onsetPlaces = std::unordered_map<int64_t, onsetPlace>;

// One row per place, most reporters first (then most runs, the latest, the network's name).
std::vector<onsetRow> onsetTable(const std::vector<onsetSample>& samples, const onsetPlaces& places);

// The `top` networks by reporters, each with its lossy runs per hour.
std::vector<networkSeries> topNetworks(const std::vector<onsetSample>& samples, const onsetPlaces& places, size_t top);

inline int64_t hourOf(int64_t t) {
  return t - ((t % 3600) + 3600) % 3600;
}
