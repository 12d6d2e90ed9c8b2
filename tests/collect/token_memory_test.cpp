// The collector's memory of reporter tokens found lately: what it forgets, and how much it holds.
#include <gtest/gtest.h>

#include "collect/routes.h"

namespace {

const tokenMemory::clock::time_point t0{};

credential token(int64_t id) {
  return {id, "desk-app:" + std::to_string(id), 0, 0, true};
}

}  // namespace

TEST(TokenMemory, ManyTokensAtOnceAreAllKeptWhileFresh) {
  // One token per installation: more than a busy minute's worth must not wipe the memory.
  tokenMemory m;
  for (int64_t i = 0; i < 20000; i++) m.keep("hash-" + std::to_string(i), token(i), t0);
  for (int64_t i : {int64_t{0}, int64_t{9999}, int64_t{19999}}) {
    const auto found = m.find("hash-" + std::to_string(i), t0 + std::chrono::seconds(1));
    ASSERT_TRUE(found) << i;
    EXPECT_EQ(found->id, i);
  }
}

TEST(TokenMemory, StaleTokensGoAndTheNewestStayWhenThereAreTooMany) {
  tokenMemory m;
  m.keep("a", token(1), t0);
  m.keep("b", token(2), t0 + std::chrono::seconds(30));
  m.keep("c", token(3), t0 + kTokenMemory + std::chrono::seconds(1));
  EXPECT_EQ(m.size(), 2u) << "a was stale";
  EXPECT_FALSE(m.find("a", t0 + kTokenMemory + std::chrono::seconds(1)));
  EXPECT_TRUE(m.find("b", t0 + kTokenMemory + std::chrono::seconds(1)));
  // Kept again, b is fresh again, and the entry of its first keep takes it no more when it goes.
  m.keep("b", token(2), t0 + kTokenMemory + std::chrono::seconds(40));
  m.keep("d", token(4), t0 + 2 * kTokenMemory + std::chrono::seconds(2));
  EXPECT_TRUE(m.find("b", t0 + 2 * kTokenMemory + std::chrono::seconds(2)));
  EXPECT_FALSE(m.find("c", t0 + 2 * kTokenMemory + std::chrono::seconds(2)));
  EXPECT_EQ(m.size(), 2u);
  // More fresh tokens than it may hold: the oldest go, the memory stays bounded.
  tokenMemory full;
  for (int64_t i = 0; i < static_cast<int64_t>(kTokenMemoryMost) + 500; i++)
    full.keep("hash-" + std::to_string(i), token(i), t0);
  EXPECT_EQ(full.size(), kTokenMemoryMost);
  EXPECT_FALSE(full.find("hash-0", t0));
  EXPECT_TRUE(full.find("hash-" + std::to_string(kTokenMemoryMost + 499), t0));
}
