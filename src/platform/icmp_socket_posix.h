// One ICMP socket of the Linux prober: opening it and one echo request answered or timed out. The
// iphlpapi-shaped table over it is in icmp_posix.cpp.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/icmp_packets.h"

struct icmpSocket {
  int fd = -1;
  // A datagram ("ping") socket gets only its own echo replies, from the kernel, and the errors
  // about its requests on the error queue; a raw socket sees every ICMP packet of the host.
  bool raw = false;
  uint16_t id = 0;
  uint16_t seq = 0;
  uint64_t lastRoundTripNs = 0;
  std::vector<uint8_t> buffer;  // one received packet
  // One request at a time: a second caller on the handle would read, and drop, the first's answers.
  std::mutex mu;
};

struct openedSocket {
  icmpSocket* socket = nullptr;  // owned by the caller; null on failure
  std::string failure;           // why not, and what to change
};

// A ping socket where net.ipv4.ping_group_range admits the caller's group, else a raw socket.
openedSocket openIcmpSocket();
void closeIcmpSocket(icmpSocket* s);

struct echoOutcome {
  bool sent = false;
  std::optional<echoAnswer> answer;  // empty: no answer in time
  uint64_t roundTripNs = 0;
};

// Sends one echo request and waits up to timeoutMs for the answer about it, dropping anything else.
// The answer's data points into s.buffer. Called with s.mu held.
echoOutcome exchangeEcho(icmpSocket& s, uint32_t destination, std::span<const uint8_t> data, uint8_t ttl,
                         uint32_t timeoutMs);
