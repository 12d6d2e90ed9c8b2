// One ICMP socket of the Linux prober: opening it and one echo request answered or timed out. The
// prober over it is in icmp_posix.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/icmp.h"

struct icmpSocket {
  icmpSocket() = default;
  ~icmpSocket();  // closes fd
  icmpSocket(const icmpSocket&) = delete;
  icmpSocket& operator=(const icmpSocket&) = delete;

  int fd = -1;
  bool v6 = false;  // ICMPv6 over an IPv6 socket
  // A datagram ("ping") socket gets only the echo replies to its id, from the kernel, and the errors
  // about its requests on the error queue; a raw socket sees every ICMP packet of the host.
  bool raw = false;
  uint16_t id = 0;
  uint16_t seq = 0;             // the last one sent; starts at a random value
  uint16_t flowSum = 1;         // the sum every request is made to have (a random one per socket)
  std::vector<uint8_t> buffer;  // one received packet
};

struct openedSocket {
  std::unique_ptr<icmpSocket> socket;  // null on failure
  std::string failure;                 // why not, and what to change
};

// A ping socket where net.ipv4.ping_group_range admits the caller's group (it rules both families),
// else a raw socket; of the IPv6 family when v6.
openedSocket openIcmpSocket(bool v6 = false);

// Sends one echo request and waits up to the limit for the answer about it, dropping anything else.
// One request at a time on a socket: a second caller would read, and drop, the first's answers.
echoResult exchangeEcho(icmpSocket& s, const ipAddr& destination, uint8_t ttl, std::chrono::milliseconds limit);
