// Path analysis: where on the path loss or added latency begins, and whose network owns that point.
#pragma once

#include <string>
#include <vector>

#include "engine/analysis_record.h"
#include "ownership/classify.h"

// A verdict key and the side's description for the detail text.
struct sideVerdict {
  verdictKey key;
  std::string desc;
};

// Positions and AS numbers that analyze works out before it attributes a hop to a side.
struct pathMarks {
  int edge = -1;  // first home or public hop with an address; before it is the customer's side
  int home = -1;  // first hop in the operator's network
  std::string ispASN;
  std::string destASN;
};

// Writes verdict and detail; also teaches the book every hop whose AS number is one of ours.
void analyze(analysisResult& result, addressBook& book);

// First lossy position in 0..last, or -1.
int lossOnset(const std::vector<hopStat>& hops, int last);
// Position where latency steps up by 60 ms or more and stays up to `last`, or -1.
int latencyOnset(const std::vector<hopStat>& hops, int last);

sideVerdict sideOf(const std::vector<hopStat>& hops, const pathMarks& marks, int pos, const addressBook& book);
sideVerdict sideDesc(const std::string& ispASN, const std::string& destASN, const hopStat& hop);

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
