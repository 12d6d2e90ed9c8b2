#include "engine/probe.h"

#include <cstring>

#include "base/ipaddr.h"

probeResult probeHop(const icmpApi& api, icmpHandle h, uint32_t destination, int ttl, uint32_t timeoutMs) {
  uint8_t payload[kPayloadSize] = {};
  ipOptionInformation opts;
  opts.Ttl = static_cast<uint8_t>(ttl);
  // A small reply buffer truncates time-exceeded packets into time-outs, so it is a full MTU.
  alignas(icmpEchoReply) uint8_t reply[kReplyBufferSize] = {};
  uint32_t n = api.IcmpSendEcho(h, destination, payload, kPayloadSize, &opts, reply, kReplyBufferSize, timeoutMs);
  if (n == 0) return {};
  icmpEchoReply first;
  std::memcpy(&first, reply, sizeof first);
  if (first.Status != kIpSuccess && first.Status != kIpTtlExpiredTransit) return {first.Address, 0, 0, false};
  const double precise = api.RoundTripMicros ? api.RoundTripMicros(h) / 1000.0 : first.RoundTripTime;
  return {first.Address, first.RoundTripTime, precise, true};
}

uint32_t ipToDWORD(const uint8_t* b, size_t len) {
  const uint8_t* v4 = nullptr;
  if (len == 4) {
    v4 = b;
  } else if (len == 16) {
    for (int i = 0; i < 10; i++)
      if (b[i] != 0) return 0;
    if (b[10] != 0xFF || b[11] != 0xFF) return 0;
    v4 = b + 12;
  } else {
    return 0;
  }
  return uint32_t(v4[0]) | uint32_t(v4[1]) << 8 | uint32_t(v4[2]) << 16 | uint32_t(v4[3]) << 24;
}

uint32_t ipTextToDWORD(const std::string& ip) {
  auto a = ipaddr::parse(ip);  // the mapped form already reads as IPv4
  return a && a->v4 ? ipToDWORD(a->b.data(), 4) : 0;
}

std::string dwordToIP(uint32_t v) {
  return std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string((v >> 16) & 0xFF) +
         "." + std::to_string(v >> 24);
}
