// Connections kept open for reuse, opened on demand up to a limit; one that failed is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collect/sql.h"

using sessionOpener = std::function<std::unique_ptr<sqlSession>(std::string& error)>;

class sessionPool {
 public:
  sessionPool(sessionOpener open, size_t limit) : open_(std::move(open)), limit_(limit) {}

  // A borrowed connection; it goes back to the pool when the lease ends, unless it broke.
  class lease {
   public:
    lease(sessionPool* pool, std::unique_ptr<sqlSession> s) : pool_(pool), session_(std::move(s)) {}
    lease(lease&&) = default;
    lease& operator=(lease&&) = delete;
    ~lease();
    sqlSession* operator->() const { return session_.get(); }
    sqlSession& operator*() const { return *session_; }
    explicit operator bool() const { return session_ != nullptr; }
    sqlResult run(std::string_view sql, const std::vector<sqlValue>& params = {}) { return session_->run(sql, params); }
    sqlResult each(std::string_view sql, const std::vector<sqlValue>& params, const rowSink& f) {
      return session_->each(sql, params, f);
    }

   private:
    sessionPool* pool_;
    std::unique_ptr<sqlSession> session_;
  };

  // Waits up to `wait` for a free connection or opens one; an empty lease and the reason when the
  // database cannot be reached.
  lease take(std::chrono::milliseconds wait, std::string& error);

 private:
  void give(std::unique_ptr<sqlSession> s);

  sessionOpener open_;
  size_t limit_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<sqlSession>> idle_;
  size_t out_ = 0;  // connections lent or being opened
};
