// IP-to-ASN answers come from the network: any bytes must parse or be refused without harm.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ipaddr.h"
#include "ownership/asn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  (void)parseOrigin(input);
  (void)parseASName(input);
  // The same bytes as both answers of a whole lookup.
  asnTriple t = asnLookupWith(ipaddr::v4(192, 0, 2, 1), [&](const std::string&) { return txtAnswer{{input, input}, ""}; });
  if (t.asn.find_first_of(" \t\n") != std::string::npos) __builtin_trap();
  return 0;
}
