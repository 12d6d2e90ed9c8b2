// Configuration-file text and duration text: any bytes must parse or be refused without harm.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "config/duration.h"
#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> conf;
  parseConfText(input, conf);
  for (const auto& [k, v] : conf)
    if (k.empty() || v.empty()) __builtin_trap();
  auto d = durationText::parse(input);
  if (d.error.empty()) (void)durationText::format(d.value);
  return 0;
}
