// Waiting for a worker's answer until a deadline, and leaving a late answer behind.
//
// For system calls that have no time limit of their own, or none that can be trusted (a DNS query,
// a WinHTTP wait under Wine): the call runs on a worker and the caller waits until the deadline,
// then goes. The worker and the caller share the hand-off (by shared_ptr), so an answer that comes
// after the caller has gone lands in memory that is still alive and is dropped with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/workers.h"

using deadline = std::chrono::steady_clock::time_point;

// One answer from a worker to a caller.
template <class T>
class handOff {
 public:
  // The worker's side. Dropped when the caller has already gone.
  void put(T value) {
    std::lock_guard<std::mutex> lk(mu_);
    if (left_) return;
    value_ = std::move(value);
    cv_.notify_all();
  }
  // Whether the caller has gone, so a worker can stop early.
  bool callerLeft() const {
    std::lock_guard<std::mutex> lk(mu_);
    return left_;
  }

  // The caller's side: the answer, or nothing when the deadline came first (the caller has then left).
  std::optional<T> take(deadline until) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_until(lk, until, [&] { return value_.has_value(); })) {
      left_ = true;
      return std::nullopt;
    }
    return std::move(value_);
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
  bool left_ = false;
};

enum class callEnd {
  answered,  // the call returned before the deadline
  late,      // the deadline passed first; the answer, when it comes, is dropped
  noWorker,  // no thread could be had for the call
};

template <class T>
struct lateAnswer {
  callEnd end = callEnd::answered;
  T value{};  // the call's answer when end is answered, else T{}
};

// Runs the call on a worker and waits for its answer until the deadline.
template <class T>
lateAnswer<T> callUntil(std::function<T()> call, deadline until) {
  auto slot = std::make_shared<handOff<T>>();
  if (!workers::post([slot, call = std::move(call)] { slot->put(call()); })) return {callEnd::noWorker, T{}};
  std::optional<T> got = slot->take(until);
  if (!got) return {callEnd::late, T{}};
  return {callEnd::answered, std::move(*got)};
}
