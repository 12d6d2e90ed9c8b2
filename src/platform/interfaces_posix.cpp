/*
 * Turns a zone into an interface index: text that is wholly a number is checked with
 * if_indextoname, and anything else is looked up as an interface name.
 */
#include <net/if.h>

#include <charconv>

#include "platform/interfaces.h"

namespace platform {

std::optional<uint32_t> interfaceIndex(const std::string& zone) {
  if (zone.empty()) return std::nullopt;
  uint32_t n = 0;
  const auto [end, err] = std::from_chars(zone.data(), zone.data() + zone.size(), n);
  if (err == std::errc() && end == zone.data() + zone.size()) {
    char name[IF_NAMESIZE];
    return n != 0 && if_indextoname(n, name) ? std::optional<uint32_t>(n) : std::nullopt;
  }
  const unsigned index = if_nametoindex(zone.c_str());
  return index != 0 ? std::optional<uint32_t>(index) : std::nullopt;
}

}  // namespace platform
