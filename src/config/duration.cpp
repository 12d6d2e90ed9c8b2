/*
 * Converts between duration text and nanoseconds. parse adds up number and unit pairs as an
 * unsigned magnitude and applies the sign last, so that the most negative value fits; format does
 * the reverse at whole-second precision.
 */
#include "config/duration.h"

#include <cstdint>

#include "base/text.h"

namespace durationText {
namespace {

constexpr uint64_t kMaxMagnitude = uint64_t(1) << 63;  // |INT64_MIN|

struct unitDef {
  std::string_view name;
  uint64_t ns;
};
constexpr unitDef kUnits[] = {
    {"ns", 1},       {"us", 1000},      {"µs", 1000},  // U+00B5 micro sign
    {"μs", 1000},                                      // U+03BC Greek mu
    {"ms", 1000000}, {"s", 1000000000}, {"m", 60000000000}, {"h", 3600000000000},
};

parseResult fail(std::string msg) {
  parseResult r;
  r.error = std::move(msg);
  return r;
}

}  // namespace

// Units may come in any order and repeat, as in "1m1m". A leading sign covers the whole text, and
// only a bare zero may lack a unit.
parseResult parse(std::string_view orig) {
  std::string_view s = orig;
  const std::string invalid = "invalid duration " + text::quote(orig);
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return {};
  if (s.empty()) return fail(invalid);
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return fail(invalid);
    // Whole part.
    uint64_t whole = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      uint64_t digit = uint64_t(s[i] - '0');
      // Tests before multiplying, so `whole` cannot wrap. The loop runs on to the last digit, but
      // the number is already refused.
      if (overflow || whole > (kMaxMagnitude - digit) / 10)
        overflow = true;
      else
        whole = whole * 10 + digit;
      i++;
    }
    if (overflow) return fail(invalid);
    bool hadWhole = i > 0;
    // Fraction: kept as digits scaled down, enough precision for nanoseconds of any unit.
    uint64_t frac = 0;
    double scale = 1;
    bool hadFrac = false;
    if (i < s.size() && s[i] == '.') {
      i++;
      size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits past this limit are read but dropped, which keeps `frac` within 64 bits.
        if (frac < (uint64_t(1) << 59) / 10) {
          frac = frac * 10 + uint64_t(s[i] - '0');
          scale *= 10;
        }
        i++;
      }
      hadFrac = i > start;
    }
    // "5." and ".5" are both numbers; a lone "." is not.
    if (!hadWhole && !hadFrac) return fail(invalid);
    s.remove_prefix(i);
    // Unit.
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) u++;
    if (u == 0) return fail("missing unit in duration " + text::quote(orig));
    std::string_view unitText = s.substr(0, u);
    uint64_t unit = 0;
    for (const auto& def : kUnits)
      if (def.name == unitText) unit = def.ns;
    if (unit == 0) return fail("unknown unit " + text::quote(unitText) + " in duration " + text::quote(orig));
    s.remove_prefix(u);
    if (whole > kMaxMagnitude / unit) return fail(invalid);
    uint64_t v = whole * unit;
    if (frac > 0) {
      // For "1.5h", frac is 5 and scale 10, so 1800000000000 ns is added to the whole hour. Parts
      // below a nanosecond are cut off.
      auto extra = static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      v += extra;
      if (v > kMaxMagnitude) return fail(invalid);
    }
    if (v > kMaxMagnitude - total) return fail(invalid);  // checked before adding: the sum may not wrap
    total += v;
  }
  // The positive side ends one lower than the negative: a magnitude of 2^63 is valid only with a
  // minus sign.
  if (!neg && total > kMaxMagnitude - 1) return fail(invalid);
  parseResult r;
  r.value = std::chrono::nanoseconds(neg ? static_cast<int64_t>(0 - total) : static_cast<int64_t>(total));
  return r;
}

std::string format(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  bool neg = ns < 0;
  // Negating as unsigned also works for INT64_MIN, whose positive value has no int64_t.
  uint64_t mag = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  uint64_t secs = mag / 1000000000 + ((mag % 1000000000) >= 500000000 ? 1 : 0);
  // Returns before the sign is written, so -0.4s gives "0s" and not "-0s".
  if (secs == 0) return "0s";
  uint64_t h = secs / 3600, m = secs % 3600 / 60, sec = secs % 60;
  std::string out = neg ? "-" : "";
  if (h > 0) out += std::to_string(h) + "h";
  // Minutes are written whenever hours are, even as zero: 3605 seconds give "1h0m5s".
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  out += std::to_string(sec) + "s";
  return out;
}

}  // namespace durationText
