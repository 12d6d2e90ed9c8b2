// ICMP packets come from the network, from anyone: any bytes must parse or be refused without harm.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/icmp_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  // A fixed key whose id and sequence the fuzzer can find in the bytes.
  const echoKey key{0x1234, 0x0007, 0x0A0200C0};
  auto check = [&](const std::optional<echoAnswer>& a) {
    if (a && !a->data.empty() && (a->data.data() < data || a->data.data() + a->data.size() > data + size))
      __builtin_trap();
  };
  check(parseRawAnswer(input, key));
  check(parseDatagramAnswer(input, 0x0A0200C0, key));
  // The first byte says where the error record ends and the bytes it came with begin.
  if (size > 0) {
    std::span<const uint8_t> rest = input.subspan(1);
    const size_t split = std::min<size_t>(data[0], rest.size());
    check(parseQueuedError(rest.first(split), rest.subspan(split), 0x0A0200C0, key));
  }
  return 0;
}
