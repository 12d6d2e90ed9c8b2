// Call with a deadline, and leave a late answer behind.
//
// For system calls that have no time limit of their own or none that can be trusted (a DNS query,
// a WinHTTP wait under Wine): the call runs on a worker and the caller waits until the deadline,
// then goes. The worker and the caller share the slot the answer goes into, so an answer that comes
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

template <class T>
lateAnswer<T> callUntil(std::function<T()> call, std::chrono::steady_clock::time_point until) {
  struct slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> value;
  };
  auto s = std::make_shared<slot>();
  bool posted = workers::post([s, call = std::move(call)] {
    T v = call();
    std::lock_guard<std::mutex> lk(s->mu);
    s->value = std::move(v);
    s->cv.notify_all();
  });
  if (!posted) return {callEnd::noWorker, T{}};
  std::unique_lock<std::mutex> lk(s->mu);
  if (!s->cv.wait_until(lk, until, [&] { return s->value.has_value(); })) return {callEnd::late, T{}};
  return {callEnd::answered, std::move(*s->value)};
}
