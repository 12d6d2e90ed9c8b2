// ICMP packets come from the network, from anyone: any bytes must parse or be refused without harm.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/ipaddr.h"
#include "platform/icmp_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  // Fixed keys, one per family, whose id, sequence and data the fuzzer can find in the bytes.
  static const uint8_t sent[8] = {0xA5, 0x5A, 0, 1, 2, 3, 4, 5};
  static const ipAddr dest4 = ipaddr::v4(192, 0, 2, 10);
  static const ipAddr dest6 = *ipaddr::parse("2001:db8:2::10");
  for (const ipAddr& dest : {dest4, dest6}) {
    const echoKey key{0x1234, 0x0007, dest, sent};
    if (dest.v4)
      (void)parseRawAnswer(input, key);
    else
      (void)parseRaw6Answer(input, dest, key);
    (void)parseDatagramAnswer(input, dest, key);
    // The first byte says where the error record ends and the bytes it came with begin.
    if (size > 0) {
      std::span<const uint8_t> rest = input.subspan(1);
      const size_t split = std::min<size_t>(data[0], rest.size());
      (void)parseQueuedError(rest.first(split), rest.subspan(split), dest, key);
    }
  }
  return 0;
}
