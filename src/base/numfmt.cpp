/*
 * Formats numbers as text independently of the locale, with fixed spellings for NaN and the
 * infinities.
 */
#include "base/numfmt.h"

#include <charconv>
#include <cmath>

namespace numfmt {

std::string fixed(double v, int precision) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Holds a sign, the 309 integer digits of the largest double, the point and 89 decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  return std::string(buf, res.ptr);
}

std::string integer(int64_t v) {
  return std::to_string(v);
}

}  // namespace numfmt
