// One ICMP socket of the Linux prober: opening it and one echo request answered or timed out. The
// prober over it is in icmp_posix.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/icmp.h"

struct icmpSocket {
  int fd = -1;
  bool v6 = false;  // ICMPv6 over an IPv6 socket
  // A datagram ("ping") socket gets only the echo replies to its id, from the kernel, and the errors
  // about its requests on the error queue; a raw socket sees every ICMP packet of the host.
  bool raw = false;
  uint16_t id = 0;
  uint16_t seq = 0;             // the last one sent; starts at a random value
  std::mt19937_64 random;       // the value each request's data begins with
  std::vector<uint8_t> buffer;  // one received packet
  // One request at a time: a second caller would read, and drop, the first's answers.
  std::mutex mu;
};

struct openedSocket {
  icmpSocket* socket = nullptr;  // owned by the caller; null on failure
  std::string failure;           // why not, and what to change
};

// A ping socket where net.ipv4.ping_group_range admits the caller's group (it rules both families),
// else a raw socket; of the IPv6 family when v6.
openedSocket openIcmpSocket(bool v6 = false);
void closeIcmpSocket(icmpSocket* s);

// Sends one echo request and waits up to the limit for the answer about it, dropping anything else.
// Called with s.mu held.
echoResult exchangeEcho(icmpSocket& s, const ipAddr& destination, uint8_t ttl, std::chrono::milliseconds limit);
