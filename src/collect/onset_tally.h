// What the lossy runs of one place (onset id) in one hour add up to. The store keeps one per hour and
// place, brought up to date as reports arrive, so a window's table reads a row per hour and place
// instead of every run; at a window's ragged edges single runs make tallies of their own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline int64_t hourOf(int64_t t) {
  return t - ((t % 3600) + 3600) % 3600;
}

struct onsetTally {
  int64_t onsetId = 0;
  int64_t hour = 0;
  int64_t runs = 0;
  int64_t first = INT64_MAX;
  int64_t last = INT64_MIN;
  // Reporters are counted by their token (an installation), never by the name a document gives.
  std::vector<int64_t> reporters;                   // token ids, sorted, each once
  std::vector<int64_t> networks;                    // source network ids, sorted, each once
  std::vector<std::pair<int64_t, int64_t>> losses;  // (loss in tenths of a percent, runs), sorted
  std::vector<std::string> verdicts;                // sorted, each once
};

// The programs write loss with one decimal; the tallies count it in tenths.
int64_t lossTenths(double loss);

// A source network id of 0 is none known (runs stored before networks were kept).
void addRun(onsetTally& t, int64_t tokenId, int64_t networkId, double loss, int64_t started,
            const std::string& verdict);
void mergeTally(onsetTally& into, const onsetTally& from);
// The loss in the middle of the runs (the mean of the two middle ones for an even count), in percent.
double medianLoss(const std::vector<std::pair<int64_t, int64_t>>& losses);

// The lists as the store keeps them in text columns (the same in SQLite and PostgreSQL): ids "3,17,40",
// losses "233:2,301:1", and the verdicts one a line (a verdict key never holds a line feed).
std::string idsText(const std::vector<int64_t>& ids);
std::string lossesText(const onsetTally& t);
std::string verdictsText(const onsetTally& t);
// Reads them back; what does not parse is left out.
void readLists(onsetTally& t, const std::string& reporters, const std::string& networks, const std::string& losses,
               const std::string& verdicts);
