// The "where loss begins" table and the chart's series, from the tallies of a window's hours.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collect/onset_tally.h"
#include "collect/store.h"

// The network and link an onset id stands for.
struct onsetPlace {
  std::string network;
  std::string asn;
  std::string owner;
  std::string linkFrom;
  std::string linkTo;
  bool own = false;  // inside customers' own networks
};
using onsetPlaces = std::unordered_map<int64_t, onsetPlace>;

// One row per place, most reporters first (then most runs, the latest, the network's name).
std::vector<onsetRow> onsetTable(const std::vector<onsetTally>& tallies, const onsetPlaces& places);

// The `top` networks by reporters, each with its lossy runs per hour.
std::vector<networkSeries> topNetworks(const std::vector<onsetTally>& tallies, const onsetPlaces& places, size_t top);
