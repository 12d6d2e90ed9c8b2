#include "collect/rate_limit.h"

#include <gtest/gtest.h>

TEST(RateLimit, ABurstThenOneAtTheRateTheHourAllows) {
  rateLimiter limit(120);  // one every 30 s once the burst is spent
  const int64_t t = 1000000;
  for (int i = 0; i < 120; i++) ASSERT_EQ(limit.take("a", t), 0) << i;
  EXPECT_EQ(limit.take("a", t), 30);
  EXPECT_EQ(limit.take("a", t + 10), 20);
  EXPECT_EQ(limit.take("b", t), 0) << "another key has a bucket of its own";
  EXPECT_EQ(limit.take("a", t + 30), 0);
  EXPECT_EQ(limit.take("a", t + 30), 30);
  // An hour later the bucket has drained: a whole burst again.
  for (int i = 0; i < 120; i++) ASSERT_EQ(limit.take("a", t + 3630), 0) << i;
  EXPECT_GT(limit.take("a", t + 3630), 0);
}

TEST(RateLimit, ASmallLimitWaitsLongAndWhatIsGivenBackIsFree) {
  rateLimiter limit(5);
  const int64_t t = 50;
  for (int i = 0; i < 5; i++) ASSERT_EQ(limit.take("10.0.0.1", t), 0);
  EXPECT_EQ(limit.take("10.0.0.1", t), 720);
  limit.giveBack("10.0.0.1");
  EXPECT_EQ(limit.take("10.0.0.1", t), 0);
  EXPECT_EQ(limit.take("10.0.0.1", t + 719), 1);
  EXPECT_EQ(limit.take("10.0.0.1", t + 720), 0);
}

TEST(RateLimit, DrainedBucketsAreForgotten) {
  // Addresses that enrolled once hold no memory once their act has drained: the map holds the last
  // hour's keys, however many came before.
  rateLimiter limit(60);  // one act drains in a minute
  const int64_t t = 1000000;
  for (int i = 0; i < 1000; i++) ASSERT_EQ(limit.take("address-" + std::to_string(i), t), 0);
  for (int i = 0; i < 30; i++) ASSERT_EQ(limit.take("busy", t), 0);
  EXPECT_EQ(limit.size(), 1001u);
  EXPECT_EQ(limit.take("later", t + 61), 0);
  EXPECT_EQ(limit.size(), 2u) << "busy, with half an hour to drain, and the newcomer";
  // Its count was kept: 29 of its 30 not yet drained, so 31 more before the hour's 60.
  int more = 0;
  while (limit.take("busy", t + 61) == 0) more++;
  EXPECT_EQ(more, 31);
}

TEST(RateLimit, NoLimit) {
  rateLimiter limit(0);
  for (int i = 0; i < 10000; i++) ASSERT_EQ(limit.take("a", 0), 0);
}
