/*
 * Lends sessions under one mutex: take reuses an idle one or opens another, and the lease's
 * destructor returns it through give.
 */
#include "collect/session_pool.h"

sessionPool::lease::~lease() {
  if (pool_ && session_) pool_->give(std::move(session_));
}

sessionPool::lease sessionPool::take(std::chrono::milliseconds wait, std::string& error) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!freed_.wait_for(lock, wait, [this] { return !idle_.empty() || out_ < limit_; })) {
    error = "every database connection is busy";
    return {nullptr, nullptr};
  }
  // Counted before the lock goes: with a limit of 4 and 3 out, a caller arriving during the open
  // waits.
  out_++;
  if (!idle_.empty()) {
    auto s = std::move(idle_.back());
    idle_.pop_back();
    return {this, std::move(s)};
  }
  lock.unlock();
  // Opened without the lock: connecting to a server that is down may take its time.
  auto s = open_(error);
  if (!s) {
    lock.lock();
    out_--;
    freed_.notify_one();
    return {nullptr, nullptr};
  }
  return {this, std::move(s)};
}

void sessionPool::give(std::unique_ptr<sqlSession> s) {
  std::lock_guard<std::mutex> lock(mu_);
  out_--;
  if (!s->broken()) idle_.push_back(std::move(s));
  // A broken session frees its place too.
  freed_.notify_one();
}
