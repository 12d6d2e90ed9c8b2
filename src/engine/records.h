// Per-TTL accumulators of a run and the two lists derived from them: grid rows and analysis records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ipaddr.h"

struct hopRun {
  std::string ip;  // the address of the latest successful reply that came with one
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

struct rowData {
  int64_t nr = 0;
  std::string host;   // the hop's address, or "*"
  std::string owner;  // owner label
  double loss = 0;    // percent
  int64_t sent = 0;
  int64_t recv = 0;
  double best = 0;
  double avg = 0;
  double worst = 0;
  double last = 0;
  double jit = 0;
  bool hasR = false;  // at least one reply: the time fields mean something
};

struct hopStat {
  int64_t ttl = 0;
  std::string ip;  // empty when the hop has no address
  int64_t sent = 0;
  int64_t recv = 0;
  double loss = 0;
  double min = 0;
  double avg = 0;
  double max = 0;
  double jitter = 0;
  addressSegment segment = addressSegment::unknown;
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
// Grid rows with their statistics; the owners are the owner labeller's to fill (the run hands it in).
std::vector<rowData> buildRowsFromRun(const std::vector<hopRun>& runs);
std::vector<hopStat> hopRunToStats(const std::vector<hopRun>& runs);
