#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

TEST(SecureRandom, EveryDrawIsNew) {
  std::array<unsigned char, 32> a{}, b{};
  ASSERT_TRUE(platform::secureRandom(a.data(), a.size()));
  ASSERT_TRUE(platform::secureRandom(b.data(), b.size()));
  EXPECT_NE(a, b);
  // A large request is filled to its end, not only as far as one call of the system gave.
  std::vector<unsigned char> big(1 << 20);
  ASSERT_TRUE(platform::secureRandom(big.data(), big.size()));
  EXPECT_FALSE(std::all_of(big.end() - 64, big.end(), [](unsigned char c) { return c == 0; }));
  const auto v = platform::secureRandomValue<uint64_t>(), w = platform::secureRandomValue<uint64_t>();
  ASSERT_TRUE(v && w);
  EXPECT_NE(*v, *w);
}
