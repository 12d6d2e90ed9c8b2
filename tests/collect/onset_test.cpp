#include "base/ipaddr.h"
#include "collect//onset.h"

#include <gtest/gtest.h>

namespace {

struct hopLine {
  int recv;  // of 100 probes
  double loss;
};

std::vector<rowData> rowsOf(const std::vector<hopLine>& lines) {
  std::vector<rowData> rows;
  for (const auto& l : lines) {
    rowData r;
    r.nr = static_cast<int64_t>(rows.size()) + 1;
    if (l.recv > 0) r.addr = ipaddr::v4(192, 0, 2, static_cast<uint8_t>(r.nr));
    r.sent = 100;
    r.recv = l.recv;
    r.loss = l.loss;
    r.hasR = l.recv > 0;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

TEST(Onset, WhereLossBegins) {
  const hopLine silent{0, 100}, clean{100, 0}, bar{99, 1.1}, under{99, 1.0}, lossy{70, 30};
  struct {
    const char* name;
    std::vector<hopLine> hops;
    runState state;
    int at;
    int cleanBefore;
  } cases[] = {
      {"no hops", {}, runState::silent, -1, -1},
      {"no hop answered", {silent, silent}, runState::silent, -1, -1},
      {"clean to the end", {clean, clean, clean}, runState::clean, -1, -1},
      {"1.0 % at the end is under the bar", {clean, under}, runState::clean, -1, -1},
      {"1.1 % at the end is on it", {clean, bar}, runState::lossy, 1, 0},
      {"loss from the first hop: the link starts at the client", {lossy, lossy, lossy}, runState::lossy, 0, -1},
      {"loss from hop 3 to the end", {clean, clean, lossy, lossy}, runState::lossy, 2, 1},
      {"a rate limiter at hop 2 is not where it begins", {clean, lossy, clean, lossy, lossy}, runState::lossy, 3, 2},
      {"a rate limiter and a clean end", {clean, lossy, clean}, runState::clean, -1, -1},
      {"silent hops neither begin nor end it", {clean, silent, lossy, silent, lossy}, runState::lossy, 2, 0},
      {"silent hops after the end are not the end", {clean, lossy, silent, silent}, runState::lossy, 1, 0},
      {"only the last hop loses", {clean, clean, lossy}, runState::lossy, 2, 1},
  };
  for (const auto& c : cases) {
    const onsetFinding got = findLossOnset(rowsOf(c.hops));
    EXPECT_EQ(got.state, c.state) << c.name;
    EXPECT_EQ(got.at, c.at) << c.name;
    EXPECT_EQ(got.cleanBefore, c.cleanBefore) << c.name;
  }
}
