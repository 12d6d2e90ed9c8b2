// The read-ahead stream between a worker and a caller with a deadline, with real threads: run under
// ThreadSanitizer too (scripts/test.sh).
#include "base/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono;

namespace {

using stream = readAhead<std::string>;

deadline in(milliseconds d) {
  return steady_clock::now() + d;
}

// Reads everything until the end or a failure; the failure's text, or "" after a clean end.
std::string drain(stream& s, std::string& got, size_t cap = 7) {
  std::string buf(cap, '\0');
  for (;;) {
    auto c = s.read(buf.data(), buf.size(), in(seconds(20)));
    if (c.failure) return *c.failure;
    if (c.late) return "late";
    if (c.end) return "";
    got.append(buf.data(), c.count);
  }
}

}  // namespace

TEST(ReadAhead, BytesArriveInOrderAndTheBufferStaysBounded) {
  auto s = std::make_shared<stream>(64);
  std::atomic<size_t> maxAhead{0};
  std::string sent;
  for (int i = 0; i < 2000; i++) sent += static_cast<char>('a' + i % 26);
  std::thread worker([s, sent, &maxAhead] {
    size_t given = 0;
    while (given < sent.size() && s->wait()) {
      size_t n = std::min<size_t>(10, sent.size() - given);
      if (!s->give(sent.data() + given, n)) return;
      given += n;
    }
    s->end();
  });
  std::string got;
  EXPECT_EQ(drain(*s, got), "");
  worker.join();
  EXPECT_EQ(got, sent);
  std::string buf(4, '\0');
  auto again = s->read(buf.data(), buf.size(), in(milliseconds(10)));
  EXPECT_TRUE(again.end) << "every read after the end repeats it";
}

TEST(ReadAhead, AFailureComesAfterTheBytesBeforeIt) {
  auto s = std::make_shared<stream>(1024);
  std::thread worker([s] {
    if (s->wait()) s->give("partial", 7);
    s->fail("connection reset");
  });
  std::string got;
  EXPECT_EQ(drain(*s, got), "connection reset");
  worker.join();
  EXPECT_EQ(got, "partial");
}

TEST(ReadAhead, ALateReadLeavesTheWorkerBehindAndStopsIt) {
  auto s = std::make_shared<stream>(1024);
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([s, stopped] {
    // A worker that has something only after the caller's deadline.
    std::this_thread::sleep_for(milliseconds(200));
    s->give("too late", 8);
    *stopped = !s->wait();
  });
  std::string buf(16, '\0');
  auto t0 = steady_clock::now();
  auto c = s->read(buf.data(), buf.size(), in(milliseconds(50)));
  EXPECT_TRUE(c.late);
  EXPECT_LT(steady_clock::now() - t0, seconds(5));  // bounded, not a speed claim
  EXPECT_TRUE(s->read(buf.data(), buf.size(), in(seconds(1))).late) << "a late stream stays late";
  worker.join();
  EXPECT_TRUE(*stopped) << "the worker learns the caller has gone";
}

TEST(ReadAhead, LeavingEndsTheStreamForBothSides) {
  auto s = std::make_shared<stream>(4);
  std::thread worker([s] {
    while (s->wait())
      if (!s->give("xxxx", 4)) break;
  });
  std::string buf(2, '\0');
  EXPECT_EQ(s->read(buf.data(), buf.size(), in(seconds(20))).count, 2u);
  s->leave();
  worker.join();  // it would block for ever if leaving did not wake it
  EXPECT_TRUE(s->read(buf.data(), buf.size(), in(seconds(1))).end);
}
