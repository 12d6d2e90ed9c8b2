// Environment variables through the operating system's own lookup (case-insensitive names on Windows).
#pragma once

#include <optional>
#include <string>

namespace platform {
std::optional<std::string> getEnv(const std::string& name);
}
