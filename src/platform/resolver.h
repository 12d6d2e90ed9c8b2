// Host-name lookup through the system resolver (getaddrinfo), with no time limit of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {
// The address texts the resolver returns, in its order (IPv4 and IPv6); nullopt when the lookup fails.
std::optional<std::vector<std::string>> resolveHost(const std::string& name);
}  // namespace platform
