/*
 * Builds and merges the tallies of lossy runs and converts their lists to and from text. A single
 * run becomes a tally of its own and goes through the same merge as larger ones, so one routine
 * keeps the lists sorted and without repeats. readLists does not sort, so a merge or median after
 * it relies on the text having been written in order.
 */
#include "collect/onset_tally.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "base/text.h"

namespace {

// Both lists must come in sorted and without repeats; a value in both is then kept once. set_union
// may not write over its inputs, hence the separate vector.
template <class T>
void mergeSorted(std::vector<T>& into, const std::vector<T>& from) {
  std::vector<T> out;
  out.reserve(into.size() + from.size());
  std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(out));
  into = std::move(out);
}

// Read in place, number by number: a month's window reads hundreds of thousands of them.
void readIds(std::vector<int64_t>& ids, const std::string& text) {
  ids.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int64_t id = 0;
    const auto r = std::from_chars(p, end, id);
    if (r.ec == std::errc()) ids.push_back(id);
    // Going on from the next comma skips an item that does not parse: "3,x,40" gives 3 and 40.
    p = std::find(r.ptr, end, ',');
    if (p < end) p++;
  }
}

}  // namespace

// NaN and infinities count as 0, and the clamp holds the rest within 0 to 1000: 23.34 gives 233,
// 120 gives 1000.
int64_t lossTenths(double loss) {
  return std::isfinite(loss) ? std::llround(std::clamp(loss, 0.0, 100.0) * 10) : 0;
}

void addRun(onsetTally& t, int64_t tokenId, int64_t networkId, double loss, int64_t started,
            const std::string& verdict) {
  onsetTally one;
  one.runs = 1;
  one.first = one.last = started;
  one.reporters = {tokenId};
  if (networkId != 0) one.networks = {networkId};
  one.losses = {{lossTenths(loss), 1}};
  one.verdicts = {verdict};
  mergeTally(t, one);
}

void mergeTally(onsetTally& into, const onsetTally& from) {
  into.runs += from.runs;
  into.first = std::min(into.first, from.first);
  into.last = std::max(into.last, from.last);
  mergeSorted(into.reporters, from.reporters);
  mergeSorted(into.networks, from.networks);
  mergeSorted(into.verdicts, from.verdicts);
  std::vector<std::pair<int64_t, int64_t>> losses;
  auto a = into.losses.cbegin();
  auto b = from.losses.cbegin();
  while (a != into.losses.cend() || b != from.losses.cend()) {
    // Equal losses add their runs: 10:2,30:1 with 10:1,20:4 gives 10:3,20:4,30:1. Each side is
    // tested for its end before it is read.
    if (b == from.losses.cend() || (a != into.losses.cend() && a->first < b->first)) {
      losses.push_back(*a++);
    } else if (a == into.losses.cend() || b->first < a->first) {
      losses.push_back(*b++);
    } else {
      losses.emplace_back(a->first, a->second + b->second);
      ++a, ++b;
    }
  }
  into.losses = std::move(losses);
}

// Needs the pairs in ascending order of loss. 233:2,301:1 holds 3 runs, position 1 falls in 233,
// and the result is 23.3; for 100:1,201:1 the mean is 150.5 tenths, so 15.05. No runs give 0.
double medianLoss(const std::vector<std::pair<int64_t, int64_t>>& losses) {
  int64_t n = 0;
  for (const auto& l : losses) n += l.second;
  if (n == 0) return 0;
  // The value at a position (from 0) of the runs sorted by loss.
  auto at = [&losses](int64_t pos) {
    for (const auto& [tenths, runs] : losses) {
      if (pos < runs) return tenths;
      pos -= runs;
    }
    return losses.back().first;
  };
  const double middle = n % 2 ? static_cast<double>(at(n / 2)) : (at(n / 2 - 1) + at(n / 2)) / 2.0;
  return middle / 10;
}

std::string idsText(const std::vector<int64_t>& ids) {
  std::string out;
  for (int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

std::string lossesText(const onsetTally& t) {
  std::string out;
  for (const auto& [tenths, runs] : t.losses)
    out += (out.empty() ? "" : ",") + std::to_string(tenths) + ":" + std::to_string(runs);
  return out;
}

std::string verdictsText(const onsetTally& t) {
  std::string out;
  for (const auto& v : t.verdicts) out += (out.empty() ? "" : "\n") + v;
  return out;
}

// Replaces the four lists only; runs, first and last stay as the caller set them.
void readLists(onsetTally& t, const std::string& reporters, const std::string& networks, const std::string& losses,
               const std::string& verdicts) {
  t.losses.clear();
  t.verdicts.clear();
  readIds(t.reporters, reporters);
  readIds(t.networks, networks);
  const char* p = losses.data();
  const char* end = p + losses.size();
  while (p < end) {
    int64_t tenths = 0, runs = 0;
    const auto a = std::from_chars(p, end, tenths);
    if (a.ec == std::errc() && a.ptr < end && *a.ptr == ':') {
      const auto b = std::from_chars(a.ptr + 1, end, runs);
      // A pair needs the colon and both numbers: "233:2,301" yields only the first.
      if (b.ec == std::errc()) t.losses.emplace_back(tenths, runs);
    }
    p = std::find(a.ptr, end, ',');
    if (p < end) p++;
  }
  for (const auto& v : text::split(verdicts, '\n'))
    if (!v.empty()) t.verdicts.push_back(v);
}
