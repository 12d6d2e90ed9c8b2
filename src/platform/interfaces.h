// The network interfaces a link-local address can be reached through, by the zone written after it
// ("fe80::1%eth0", "fe80::1%3").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
// The index of the interface the zone names, by its name or its number; nothing when the computer has
// no such interface.
std::optional<uint32_t> interfaceIndex(const std::string& zone);
}  // namespace platform
