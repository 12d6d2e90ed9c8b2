// What the collector keeps of one report: the document as it arrived and, for each family's run, the
// fields the page groups and filters by, the onset of its loss among them (worked out once, here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/onset.h"
#include "collect/report_doc.h"

// Where a run's loss begins. The place (network, link, own) is what the page groups runs by. A private
// address before the first public hop names no shared thing (every home has its 192.168.1.1): a clean
// hop with one is just the customer's LAN, and loss that begins at one is inside the customer's own
// network, which all such runs of a network share as one place without a link. Behind the first public
// hop a private address is inside the network around it (the nearest public hop's before it), as the
// programs' owner labels place it: a link end like any other.
struct onsetRecord {
  int64_t hop = 0;
  std::string address;       // the hop's; empty when the document named none
  std::string asn;           // digits, or empty; a private hop behind the first public one: its network's
  std::string owner;         // its owner label
  std::string cleanAddress;  // the clean hop's before it, as the document named it
  double loss = 0;           // percent, at the onset hop
  // The place.
  std::string network;   // "AS64496", or the owner label when no AS number is known
  std::string linkFrom;  // the clean hop's address; kCustomerLan for the customer's own; empty: the customer's computer
  std::string linkTo;    // the hop's address; empty inside the customer's own network
  bool own = false;      // the hop is private, before the first public hop: the customer's own network
};

inline constexpr char kCustomerLan[] = "LAN";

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
