// The per-hour rollups the store keeps beside the runs: runs per hour by state (run_hours), and per
// hour and place where loss begins the tally of its lossy runs (onset_hours). A window reads them for
// its whole hours and the runs themselves only at its ragged edges, so the page answers in the same
// time whether a window holds a thousand runs or a million.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "collect/onset_table.h"
#include "collect/sql.h"
#include "collect/store.h"

// A run as the rollups count it.
struct hourRun {
  int64_t started = 0;
  std::string state;
  int64_t onsetId = 0;  // 0: no onset
  int64_t tokenId = 0;
  int64_t networkId = 0;  // 0: not known
  double loss = 0;
  std::string verdict;
};

// Adds runs to the rollups inside the caller's transaction. Rows are taken in key order, so writers
// that add at once never wait on each other in a circle.
std::string addToRollups(sqlSession& db, const std::vector<hourRun>& runs);
// Build a rollup from the runs stored (the schema steps that made them).
std::string fillRunHours(sqlSession& db);
std::string fillOnsetHours(sqlSession& db);

// The tallies of a window (whole hours from the rollups, the edges from the runs) and their places.
std::string readWindowTallies(sqlSession& db, timeWindow w, std::vector<onsetTally>& tallies, onsetPlaces& places);
// Runs per hour by state over a window.
std::string readWindowHours(sqlSession& db, timeWindow w, std::map<int64_t, hourCount>& hours);
