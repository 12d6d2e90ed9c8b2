// Duration text: "5m", "90s", "1h30m", "1.5h", "-2s", the bare "0".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace durationText {

struct parseResult {
  std::chrono::nanoseconds value{0};
  std::string error;  // empty on success
};

parseResult parse(std::string_view s);
// Rounded to whole seconds (halves away from zero) and written as 1h0m5s, 4m12s, 1m0s, 30s, 0s.
std::string format(std::chrono::nanoseconds d);

}  // namespace durationText
