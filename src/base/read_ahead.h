// A stream of bytes that a worker reads ahead for a caller who waits with a deadline.
//
// The worker fills a bounded buffer while the caller wants more; the caller takes what is there, or
// waits for it until its deadline and then leaves, and the worker stops at its next step. Handing
// over each small read on its own costs a thread switch every time (about half a millisecond under
// Wine), so the worker keeps going until the buffer is full.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "base/hand_off.h"

template <class Failure>
class readAhead {
 public:
  explicit readAhead(size_t limit) : limit_(limit) {}

  struct chunk {
    size_t count = 0;                // bytes placed in the caller's buffer
    bool end = false;                // the stream ended cleanly; count is 0 then
    bool late = false;               // the deadline came before anything else; the caller has left
    std::optional<Failure> failure;  // the stream failed
  };

  // The caller's side. Bytes that arrived before an end or a failure come first. After an end, a
  // failure or a late read, every later read repeats it.
  chunk read(char* buf, size_t cap, deadline until) {
    std::unique_lock<std::mutex> lk(mu_);
    if (over_) return last_;
    if (cap == 0) return {};
    if (!wanted_) {
      wanted_ = true;
      cv_.notify_all();
    }
    auto ready = [&] { return taken_ < ahead_.size() || ended_ || failure_; };
    if (!cv_.wait_until(lk, until, ready)) {
      left_ = true;
      cv_.notify_all();
      return finish(chunk{0, false, true, std::nullopt});
    }
    if (taken_ < ahead_.size()) {
      chunk c;
      c.count = std::min(cap, ahead_.size() - taken_);
      std::copy_n(ahead_.data() + taken_, c.count, buf);
      taken_ += c.count;
      cv_.notify_all();  // the worker may be waiting for room
      return c;
    }
    return finish(chunk{0, !failure_, false, failure_});
  }
  // The caller is done with the stream; later reads report its end.
  void leave() {
    std::lock_guard<std::mutex> lk(mu_);
    left_ = true;
    if (!over_) finish(chunk{0, true, false, std::nullopt});
    cv_.notify_all();
  }

  // The worker's side: waits until the caller wants more and there is room. False once the caller has
  // left: the worker stops there.
  bool wait() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return left_ || (wanted_ && ahead_.size() - taken_ < limit_); });
    return !left_;
  }
  // False once the caller has left.
  bool give(const char* data, size_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    if (left_) return false;
    // Drop what the caller has taken once it is at least half the buffer: the buffer stays near the
    // read-ahead size however long the stream, at an amortised constant cost per byte.
    if (taken_ > 0 && taken_ >= ahead_.size() / 2) {
      ahead_.erase(0, taken_);
      taken_ = 0;
    }
    ahead_.append(data, n);
    cv_.notify_all();
    return true;
  }
  void end() {
    std::lock_guard<std::mutex> lk(mu_);
    ended_ = true;
    cv_.notify_all();
  }
  void fail(Failure f) {
    std::lock_guard<std::mutex> lk(mu_);
    failure_ = std::move(f);
    cv_.notify_all();
  }

 private:
  chunk finish(chunk c) {
    over_ = true;
    last_ = c;
    return c;
  }

  const size_t limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string ahead_;  // bytes given but not yet taken, from offset taken_
  size_t taken_ = 0;
  bool wanted_ = false;
  bool ended_ = false;
  std::optional<Failure> failure_;
  bool left_ = false;
  bool over_ = false;  // caller only: the stream has ended, failed or been left
  chunk last_;
};
