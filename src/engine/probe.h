// One ICMP echo request with a chosen TTL through the ICMP table, and the address value it uses
// (octets in network order in memory: 8.8.4.4 has bytes 8, 8, 4, 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/icmp.h"

inline constexpr uint32_t kPayloadSize = 32;
inline constexpr uint32_t kReplyBufferSize = 1500;

struct probeResult {
  uint32_t addr = 0;
  uint32_t rttMs = 0;
  double rttPreciseMs = 0;  // the same round trip at the precision the system measures
  bool success = false;
};

probeResult probeHop(const icmpApi& api, icmpHandle h, uint32_t destination, int ttl, uint32_t timeoutMs);

// 4 bytes, or 16 bytes of IPv4-mapped IPv6; anything else gives 0.
uint32_t ipToDWORD(const uint8_t* bytes, size_t len);
// The address value of an address text (a literal as written in a target), 0 when not IPv4.
uint32_t ipTextToDWORD(const std::string& ip);
std::string dwordToIP(uint32_t v);
