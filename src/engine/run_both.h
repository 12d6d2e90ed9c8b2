// A run of both families to one host: its IPv4 and its IPv6 address traced at the same time, each by a
// run of its own with its own prober, for the same duration. What follows the sweeps is handed over as
// one: the two outcomes together, for a report that judges the families against each other.
#pragma once

#include <functional>

#include "engine/run.h"

// What a run of both families reports, each of its runs' facts with the family they are about.
struct bothCallbacks {
  std::function<void(bool v6, const runProgress&)> onProgress;
  std::function<void(bool v6, std::vector<rowData>)> onRows;
  std::function<void(bool v6, const analysisResult&)> onAnalysed;
  std::function<bool()> shouldStop;
  // The host stands for addresses of this family only: the run is that family's alone.
  std::function<void(bool v6)> oneFamilyOnly;
  // Both families are traced, to these addresses, from now on; not set: nobody asks.
  std::function<void(const ipAddr& v4, const ipAddr& v6)> tracingBoth;
};

struct bothServices {
  // Each family's run; the IPv4 one's resolve looks the entry up for both, and its parts (report
  // included) serve a host of one family, as any run of one family. Their own reports are not used
  // when both families are traced.
  runServices v4, v6;
  // After both runs: their outcomes, none for a family that could not be measured.
  std::function<void(const sweepOutcome* v4, const sweepOutcome* v6)> reportBoth;
};

// How each family's run ended; a family that did not run at all (the host has none of its addresses)
// counts as unresolved.
struct bothEnd {
  runEnd v4 = runEnd::unresolved;
  runEnd v6 = runEnd::unresolved;
  bool both = false;  // both families were traced, and reported together
};

bothEnd runBothFamilies(const bothCallbacks& cb, const runRequest& req, const bothServices& svc);
