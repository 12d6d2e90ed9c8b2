#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/hand_off.h"
#include "base/workers.h"

using namespace std::chrono;

namespace {
// A gate the test opens once; shared with workers that may outlive the test.
struct gate {
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  bool open = false;
};
}  // namespace

TEST(Workers, BusyWorkersDoNotHoldBackNewJobs) {
  // Each job waits until all have started: this finishes only if a job posted while every worker is
  // busy gets a worker of its own, as an owner lookup does while it waits for its DNS query.
  constexpr int n = 12;
  auto g = std::make_shared<gate>();
  for (int i = 0; i < n; i++) {
    ASSERT_TRUE(workers::post([g] {
      std::unique_lock<std::mutex> lk(g->mu);
      g->arrived++;
      g->cv.notify_all();
      g->cv.wait_for(lk, seconds(20), [&] { return g->arrived == n; });
    }));
  }
  std::unique_lock<std::mutex> lk(g->mu);
  EXPECT_TRUE(g->cv.wait_for(lk, seconds(20), [&] { return g->arrived == n; }));
}

TEST(Workers, SequentialJobsReuseTheSameThreads) {
  // Wait for the workers of earlier tests to be idle, then count what a long series of short jobs adds.
  auto done = std::make_shared<std::atomic<int>>(0);
  std::this_thread::sleep_for(milliseconds(50));
  const size_t before = workers::count();
  for (int i = 0; i < 300; i++) {
    ASSERT_TRUE(workers::post([done] { (*done)++; }));
    while (done->load() <= i) std::this_thread::yield();
  }
  EXPECT_LE(workers::count(), before + 2);
}

TEST(LateCall, AnswersInTimeAndLeavesALateAnswerBehind) {
  auto fast = callUntil<int>([] { return 7; }, steady_clock::now() + seconds(10));
  EXPECT_EQ(fast.end, callEnd::answered);
  EXPECT_EQ(fast.value, 7);

  // The slow call is released only after the caller has gone: its answer lands in the shared slot
  // and is dropped (ThreadSanitizer and AddressSanitizer watch that write).
  auto release = std::make_shared<gate>();
  auto t0 = steady_clock::now();
  auto slow = callUntil<std::string>(
      [release] {
        std::unique_lock<std::mutex> lk(release->mu);
        release->cv.wait_for(lk, seconds(20), [&] { return release->open; });
        return std::string("late");
      },
      t0 + milliseconds(100));
  EXPECT_EQ(slow.end, callEnd::late);
  EXPECT_EQ(slow.value, "");
  EXPECT_LT(steady_clock::now() - t0, seconds(5));  // bounded, not a speed claim
  {
    std::lock_guard<std::mutex> lk(release->mu);
    release->open = true;
  }
  release->cv.notify_all();
}
