// Per-TTL accumulators of a run, and the one record of a hop everything after them reads: the grid
// row, the analysis record and the texts' line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ipaddr.h"

// One address that answered at a TTL, with its own counts.
struct responderRun {
  ipAddr addr;
  int64_t recv = 0;
  double best = 0;
  double worst = 0;
  double sum = 0;
};

// A TTL keeps the first this many addresses that answer it: a load balancer spreads a hop over a few
// routers, a forger could name thousands.
inline constexpr size_t kMaxResponders = 16;

struct hopRun {
  std::optional<ipAddr> addr;  // the address of the latest successful reply that came with one
  std::vector<responderRun> responders;  // every address that answered, first seen first
  int64_t sent = 0;
  int64_t recv = 0;
  double best = 0;
  double worst = 0;
  double sum = 0;
  double last = 0;
  double prev = 0;
  bool hasPrev = false;
  double jitSum = 0;
  int64_t jitCount = 0;
};

// A responder of a row, as the texts show it.
struct responder {
  ipAddr addr;
  std::string name;  // its host name; empty for none
  int64_t recv = 0;
  double best = 0;
  double avg = 0;
  double worst = 0;
};

struct rowData {
  int64_t nr = 0;              // the TTL
  std::optional<ipAddr> addr;  // who answered last; none for a hop that never did
  std::string name;            // the host name of addr; empty for none (or not looked up)
  std::vector<responder> responders;  // every address that answered this TTL, first seen first
  std::string owner;           // owner label
  double loss = 0;             // percent
  int64_t sent = 0;
  int64_t recv = 0;
  double best = 0;
  double avg = 0;
  double worst = 0;
  double last = 0;
  double jit = 0;
  bool hasR = false;  // at least one reply: the time fields mean something
  // The AS the address is announced by, as the lookups after the sweeps find it; empty until then.
  std::string asn;
  std::string asName;
  std::string cc;
};

// A row list as handed to the window: built fresh for each hand-over and never changed afterwards.
using rowList = std::shared_ptr<const std::vector<rowData>>;

// Folds one probe result into the record of its TTL. The round trip keeps the precision the system
// measures; the texts round it to whole milliseconds.
void recordProbe(hopRun& r, const std::optional<ipAddr>& addr, double rttMs, bool success);
// How many leading records are worth showing (trailing silent hops are left out).
size_t usefulLen(const std::vector<hopRun>& runs);
// One row per record worth showing, with its statistics; the owners are the owner labeller's to fill
// and the AS data the report layer's.
std::vector<rowData> buildRowsFromRun(const std::vector<hopRun>& runs);
// The segment of a row's address; unknown for a hop that never answered.
addressSegment segmentOf(const rowData& r);
