// Answers about addresses that take a DNS lookup (an AS label, a host name), kept for the life of the
// process. The first ask starts the lookup on a task of its own and answers "not yet"; later asks
// answer from the cache. Never blocks: the callers build rows after every probe.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "base/ipaddr.h"

using taskStarter = std::function<void(std::function<void()>)>;

template <typename Value>
class lookupCache {
 public:
  using lookupFn = std::function<Value(const ipAddr&)>;

  lookupCache(lookupFn lookup, taskStarter start) : s_(std::make_shared<state>()) {
    s_->lookup = std::move(lookup);
    s_->start = std::move(start);
  }

  // The answer, or nothing while its lookup runs.
  std::optional<Value> get(const ipAddr& a) const {
    {
      std::lock_guard<std::mutex> lock(s_->mu);
      auto it = s_->done.find(a);
      if (it != s_->done.end()) return it->second;
      if (!s_->pending.insert(a).second) return std::nullopt;
    }
    s_->start([s = s_, a] {
      // No lock is held during the lookup.
      Value v = s->lookup(a);
      std::lock_guard<std::mutex> lock(s->mu);
      s->done[a] = std::move(v);
      s->pending.erase(a);
    });
    return std::nullopt;
  }

 private:
  struct state {  // shared with the lookup tasks, which may outlive the cache
    lookupFn lookup;
    taskStarter start;
    std::mutex mu;
    std::map<ipAddr, Value> done;
    std::set<ipAddr> pending;
  };
  std::shared_ptr<state> s_;
};
