#include "engine/probe.h"

// The ICMP functions belong to Windows; a native build can only run scripted paths.
const icmpApi& systemIcmp() {
  static const icmpApi api{
      [] { return kInvalidIcmpHandle; },
      [](icmpHandle, uint32_t, void*, uint16_t, ipOptionInformation*, void*, uint32_t, uint32_t) -> uint32_t {
        return 0;
      },
      [](icmpHandle) { return 0; },
      {},
  };
  return api;
}
