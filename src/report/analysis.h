// Path analysis: where on the path loss or added latency begins, and whose network owns that point.
// A decision over the final rows (pure: the verdict and the facts it rests on), then its prose.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/analysis_record.h"
#include "ownership/classify.h"
#include "ownership/places.h"

// The side of the path a hop is on, as the verdict names it.
enum class sideKind {
  special,         // a configured special address
  home,            // the operator's network
  client,          // the customer's local / access network, before the first public hop
  premises,        // a private hop on a path without a public one: the customer's premises
  ispInternal,     // a private hop inside the upstream's network
  cgnat,           // the carrier-grade NAT range: the ISP's last mile
  destinationNet,  // the destination's own AS
  ispNet,          // the ISP's AS (the first announced hop's)
  transitNet,      // any other AS, between the ISP and the destination
  unknown,         // a hop without an address
};

// What the analysis found.
enum class pathFinding { noHops, noReply, clean, destinationLoss, loss, latency };

struct pathDecision {
  pathFinding finding = pathFinding::noHops;
  verdictKey verdict;
  int end = -1;          // the position measured to: the destination, or the last hop that answered
  int destination = -1;  // the destination's position; -1 when it never answered
  int lossAt = -1;       // where the loss that reaches the end begins (loss and destinationLoss)
  sideKind lossSide = sideKind::unknown;
  int slowAt = -1;       // where latency steps up and stays, whether the finding or beside the loss
  sideKind slowSide = sideKind::unknown;
  bool throughHome = false;  // a hop of the operator's network is on the path
  // Hops the lookups found in the operator's AS numbers: the caller records them as home.
  std::set<ipAddr> learnedHome;
};

// A side's verdict key and its description for the detail text.
struct sideVerdict {
  verdictKey key;
  std::string desc;
};

pathDecision decidePath(const analysisResult& result, const addressBook& book);
// The detail text of a decision.
std::string pathDetail(const pathDecision& d, const analysisResult& result, const identityLists& id);
// Decides, records the learned home addresses in the book, and writes verdict, detail and the end and
// onset hops into the result.
void analyze(analysisResult& result, addressBook& book);

// Where the loss that reaches the hop at `last` begins, as positions. The verdict, the loss explanation
// and the collector all take it from here.
struct lossOnsetHops {
  int at = -1;           // -1: the hop at `last` is not lossy
  int cleanBefore = -1;  // the nearest clean hop before it; -1 when none (the loss begins at the customer's end)
};
// Loss that stops before the end is a router rate-limiting its own replies, not lost traffic: the onset
// is the first lossy hop with no clean hop between it and `last` (hops without replies are neither).
lossOnsetHops lossOnset(const std::vector<rowData>& hops, int last);
// Position where latency steps up by 60 ms or more and stays up to `last`, or -1.
int latencyOnset(const std::vector<rowData>& hops, int last);
// The side of a public or CGNAT hop, by its segment and its AS number against the ISP's and the
// destination's.
sideKind networkSide(const std::string& ispASN, const std::string& destASN, const rowData& hop);
// The side of the hop at `pos` on a placed path.
sideKind sideAt(const std::vector<rowData>& hops, const placedPath& path, int pos, const std::string& ispASN,
                const std::string& destASN);
sideVerdict describeSide(sideKind kind, const rowData& hop, const identityLists& id);

// Replies and at least 1.1 % loss; the loss explanation and the quality grade use the same bar.
inline constexpr double kLossyPercent = 1.1;
inline bool isLossy(int64_t recv, double loss) {
  return recv > 0 && loss >= kLossyPercent;
}

// Position of the last row with replies (the end the reports measure to), or -1.
inline int lastResponding(const std::vector<rowData>& rows) {
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; i--)
    if (rows[static_cast<size_t>(i)].recv > 0) return i;
  return -1;
}
