/*
 * Checks how probeHop turns one echo answer into a hop's result: which kinds of answer count as a
 * reply, when an address is kept and how the round trip is rounded. Each case wraps one fixed
 * echoResult in a prober, passes it to probeHop through the echoProber interface, and compares
 * both the result and the arguments that the prober was given.
 */
#include <gtest/gtest.h>

#include "engine/probe.h"

namespace {

// A prober that answers with what the case says and records what it was asked.
class cannedProber : public echoProber {
 public:
  explicit cannedProber(echoResult r) : r_(r) {}
  echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
    // Each call overwrites the last one, so a prober that was asked twice would show only the
    // second question.
    asked = {destination, ttl, limit};
    return r_;
  }
  struct {
    ipAddr destination;
    int ttl = 0;
    std::chrono::milliseconds limit{0};
  } asked;

 private:
  echoResult r_;
};

}  // namespace

TEST(Probe, WhatCountsAsAHopsReply) {
  using namespace std::chrono;
  const ipAddr router = ipaddr::v4(10, 0, 2, 1), dest = ipaddr::v4(8, 8, 4, 4), none = ipaddr::v4(0, 0, 0, 0);
  struct {
    const char* what;
    echoResult answer;
    // Address, whole milliseconds, exact milliseconds, success. 2502 µs must give 3 and 2.502,
    // while 437 µs gives 0 and 0.437, so a whole value of 0 can still be a success.
    probeResult want;
  } cases[] = {
      {"time exceeded in transit", {echoKind::timeExceeded, router, 0, microseconds(7000)}, {router, 7, 7.0, true}},
      {"echo reply, 0 ms stays 0", {echoKind::echoReply, dest, 0, nanoseconds(0)}, {dest, 0, 0.0, true}},
      {"precise time beside the rounded one",
       {echoKind::echoReply, dest, 0, microseconds(437)},
       {dest, 0, 0.437, true}},
      {"rounded to the nearest", {echoKind::timeExceeded, router, 0, microseconds(2502)}, {router, 3, 2.502, true}},
      {"reassembly time exceeded: no hop reply",
       {echoKind::timeExceeded, router, 1, milliseconds(9)},
       {router, 0, 0.0, false}},
      {"unreachable: who sent it, no time",
       {echoKind::unreachable, dest, 1, microseconds(8700)},
       {dest, 0, 0.0, false}},
      {"another error", {echoKind::otherError, dest, 0, milliseconds(9)}, {dest, 0, 0.0, false}},
      {"nothing in time", {echoKind::noAnswer}, {std::nullopt, 0, 0.0, false}},
      {"not sent", {echoKind::sendFailed}, {std::nullopt, 0, 0.0, false}},
      {"a reply without an address keeps none",
       {echoKind::echoReply, none, 0, milliseconds(4)},
       {std::nullopt, 4, 4.0, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cannedProber prober(c.answer);
    // 7 and 1000 differ from the zeros that asked starts with, so the checks below also fail if
    // the prober was never called.
    probeResult got = probeHop(prober, dest, 7, 1000);
    EXPECT_EQ(got.addr, c.want.addr);
    EXPECT_EQ(got.rttMs, c.want.rttMs);
    EXPECT_DOUBLE_EQ(got.rttPreciseMs, c.want.rttPreciseMs);
    EXPECT_EQ(got.success, c.want.success);
    EXPECT_EQ(prober.asked.destination, dest);
    EXPECT_EQ(prober.asked.ttl, 7);
    EXPECT_EQ(prober.asked.limit, milliseconds(1000));
  }
}
