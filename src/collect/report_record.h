// What the collector keeps of one report: the document as it arrived and, for each family's run, the
// fields the page groups and filters by, the onset of its loss among them (worked out once, here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/onset.h"
#include "collect/report_doc.h"

struct onsetRecord {
  int64_t hop = 0;
  std::string address;   // the hop's; empty when the document named none
  std::string asn;       // digits, or empty
  std::string owner;     // its owner label
  std::string network;   // "AS64496", or the owner label when no AS number is known
  std::string linkFrom;  // the address of the clean hop before it; empty: the customer's own computer
  double loss = 0;       // percent, at the onset hop
};

struct runRecord {
  std::string family;
  int64_t started = 0;  // seconds since 1970-01-01 UTC
  std::string target;
  std::string verdict;  // the verdict key
  runState state = runState::silent;
  std::optional<onsetRecord> onset;  // set when lossy
};

struct reportRecord {
  std::string id;
  std::string program;
  std::string version;
  std::string reporter;
  std::string body;  // the document as received
  std::vector<runRecord> runs;
};

reportRecord recordOf(const reportDoc& doc, std::string body);
