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

TEST(RateLimit, NoLimit) {
  rateLimiter limit(0);
  for (int i = 0; i < 10000; i++) ASSERT_EQ(limit.take("a", 0), 0);
}
