#include <gtest/gtest.h>

#include <cstring>

#include "engine/probe.h"

TEST(Probe, AddressValues) {
  const uint8_t v4[4] = {8, 8, 4, 4};
  const uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 8, 8, 4, 4};
  const uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(ipToDWORD(v4, 4), 0x04040808u) << "first octet is the lowest byte";
  EXPECT_EQ(ipToDWORD(mapped, 16), ipToDWORD(v4, 4));
  EXPECT_EQ(ipToDWORD(v6, 16), 0u);
  EXPECT_EQ(ipToDWORD(v4, 3), 0u);
  EXPECT_EQ(dwordToIP(0x04040808u), "8.8.4.4");
  EXPECT_EQ(dwordToIP(0), "0.0.0.0");
  EXPECT_EQ(dwordToIP(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(ipTextToDWORD("::ffff:8.8.4.4"), 0x04040808u);
  EXPECT_EQ(ipTextToDWORD("2001:db8::1"), 0u);
}

TEST(Probe, ReplyHandling) {
  const int64_t none = -1;  // a table without RoundTripMicros, as on Windows
  struct {
    uint32_t returned;  // replies stored
    uint32_t status, address, rtt;
    int64_t micros;
    probeResult want;
  } cases[] = {
      {1, 11013, 0x0102000Au, 7, none, {0x0102000Au, 7, 7.0, true}},   // time exceeded from a router
      {1, 0, 0x04040808u, 0, none, {0x04040808u, 0, 0.0, true}},       // echo reply, 0 ms stays 0
      {1, 11003, 0x04040808u, 9, none, {0x04040808u, 0, 0.0, false}},  // unreachable: address, no time
      {0, 0, 0x04040808u, 9, none, {0, 0, 0.0, false}},                // nothing in time
      {1, 0, 0x04040808u, 0, 437, {0x04040808u, 0, 0.437, true}},      // precise time beside the rounded one
      {1, 11013, 0x0102000Au, 3, 2502, {0x0102000Au, 3, 2.502, true}},
      {1, 11003, 0x04040808u, 9, 8700, {0x04040808u, 0, 0.0, false}},  // no time for an unusable reply
  };
  for (const auto& c : cases) {
    int seenTtl = -1;
    uint32_t seenTimeout = 0, seenSize = 0, seenReplySize = 0;
    icmpApi api;
    api.IcmpSendEcho = [&](icmpHandle, uint32_t, void* data, uint16_t size, ipOptionInformation* o, void* reply,
                           uint32_t replySize, uint32_t timeout) -> uint32_t {
      seenTtl = o->Ttl;
      seenTimeout = timeout;
      seenSize = size;
      seenReplySize = replySize;
      for (int i = 0; i < size; i++) EXPECT_EQ(static_cast<uint8_t*>(data)[i], 0);
      EXPECT_EQ(o->Tos | o->Flags | o->OptionsSize, 0);
      EXPECT_EQ(o->OptionsData, nullptr);
      icmpEchoReply e{};
      e.Address = c.address;
      e.Status = c.status;
      e.RoundTripTime = c.rtt;
      std::memcpy(reply, &e, sizeof e);
      return c.returned;
    };
    if (c.micros != none) api.RoundTripMicros = [&](icmpHandle) { return static_cast<uint64_t>(c.micros); };
    probeResult got = probeHop(api, nullptr, 0x04040808u, 7, 1000);
    EXPECT_EQ(got.addr, c.want.addr);
    EXPECT_EQ(got.rttMs, c.want.rttMs);
    EXPECT_DOUBLE_EQ(got.rttPreciseMs, c.want.rttPreciseMs) << "micros " << c.micros;
    EXPECT_EQ(got.success, c.want.success);
    EXPECT_EQ(seenTtl, 7);
    EXPECT_EQ(seenTimeout, 1000u);
    EXPECT_EQ(seenSize, 32u);
    EXPECT_EQ(seenReplySize, 1500u);
  }
}
