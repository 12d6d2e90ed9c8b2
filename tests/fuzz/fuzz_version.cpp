// version.txt text and version comparison: any bytes must parse without harm, and the comparison
// must stay a consistent order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  updateInfo got = parseVersionText(input.substr(0, kVersionFileLimit));
  if (!got.error.empty() && (!got.version.empty() || !got.sha.empty() || got.newer)) __builtin_trap();
  if (!got.sha.empty() && got.sha.size() != 64) __builtin_trap();
  for (char c : got.sha)
    if (c >= 'A' && c <= 'Z') __builtin_trap();

  // Two versions from one input: split at the first zero byte, or compare the input with itself.
  size_t cut = input.find('\0');
  std::string_view a = input.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? input : input.substr(cut + 1);
  int ab = verCmp(a, b);
  if (ab < -1 || ab > 1 || verCmp(b, a) != -ab) __builtin_trap();
  if (verCmp(a, a) != 0) __builtin_trap();
  if (shortNetErr({platform::netFail::other, std::string(input)}).size() > 120) __builtin_trap();
  return 0;
}
