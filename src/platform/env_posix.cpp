/*
 * Copies the value getenv finds; a variable set to nothing gives an empty string, not nullopt.
 */
#include <cstdlib>

#include "platform/env.h"

namespace platform {
std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}
}  // namespace platform
