// Random values from the system's secure source (getrandom on Linux, BCryptGenRandom on Windows), for
// everything a stranger must not guess or foresee: the prober's ids, sequences and guard values, report
// ids and tokens. Never a seeded generator: one seed learned would give away every value after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// Fills n bytes; false when the system has none to give.
bool secureRandom(void* into, size_t n);

// One value of an integer type; nothing when the system has none to give.
template <class T>
std::optional<T> secureRandomValue() {
  T v{};
  if (!secureRandom(&v, sizeof v)) return std::nullopt;
  return v;
}

}  // namespace platform
