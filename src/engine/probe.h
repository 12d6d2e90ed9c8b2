// One probe of the run: an echo request at a TTL through the prober, and what it means for the hop.
#pragma once

#include <cstdint>
#include <optional>

#include "base/ipaddr.h"
#include "platform/icmp.h"

struct probeResult {
  std::optional<ipAddr> addr;  // the node that answered; none after a time-out or a failed send
  uint32_t rttMs = 0;          // whole milliseconds; 0 without success
  double rttPreciseMs = 0;     // the same round trip at the precision the system measures
  bool success = false;        // an echo reply, or the TTL running out in transit
  bool answered = false;       // something came back about the request, in time
  bool shortQuote = false;     // an error taken on a quote too short to hold the request's random value
};

// A hop's reply: the destination's echo reply or a router's time exceeded in transit.
bool isHopReply(const echoResult& r);

probeResult probeHop(echoProber& prober, const ipAddr& destination, int ttl, uint32_t timeoutMs);
