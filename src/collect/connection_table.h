// What all connections together hold, kept in one place so that no kind of client can take the room
// the others need: how many there are (in all and per client address), which of them wait for a request
// (those are the ones closed first when room runs out), and the bytes of the bodies being read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ipaddr.h"

// Where a connection is in its request: waiting for one (idle), waiting for its client (reading its
// head or body, lingering after the last answer, refused over its address's cap: `head`), or in its
// handler or writing the answer (busy). Only a client that sends nothing can hold room for long, so
// idle and head connections give way to new ones.
enum class connectionPhase { idle, head, busy };

class closableConnection {
 public:
  virtual ~closableConnection() = default;
  // Closes the connection on its own thread if it is still in `phase` or an earlier one; any phase when
  // `always`. May be called from any thread.
  virtual void closeWaiting(connectionPhase phase, bool always) = 0;
};

class connectionTable {
 public:
  explicit connectionTable(size_t maxConnections);

  // A new connection. It counts against its address's cap unless it comes from a trusted proxy (whose
  // clients are counted per request instead); false: that address is full and the connection is only
  // counted in all, to be answered 503 and closed.
  bool admit(uint64_t id, std::weak_ptr<closableConnection> c, const ipAddr& peer, bool capped);
  void leave(uint64_t id);
  void setPhase(uint64_t id, connectionPhase p);
  // Before each accept: under pressure the longest-idle connection is closed; at the limit also the
  // one reading its head the longest, and false until there is room. One that has waited only a moment
  // is left alone (a new connection's request is on its way).
  bool makeRoom();

  // A trusted proxy's request, counted against its client's address while it is under way.
  bool takeAddress(const ipAddr& client);
  void giveAddress(const ipAddr& client);
  // Room for a body of `bytes` in the budget of all bodies, and in its client's share of it.
  bool reserveBody(const ipAddr& client, size_t bytes);
  void releaseBody(const ipAddr& client, size_t bytes);

  // A request handed to the workers until its handler is done; false beyond limits::kQueuedRequests.
  bool takeWork();
  void giveWork() { work_--; }

  // SIGTERM: no connection waits for another request; the ones waiting now are closed.
  void stop();
  bool stopping() const { return stopping_; }
  // The end of the grace time: every connection closed.
  void closeAll();
  size_t size();
  uint64_t nextId() { return next_++; }

 private:
  using clock = std::chrono::steady_clock;
  using waiting = std::set<std::pair<clock::time_point, uint64_t>>;  // since when, id: the longest first
  struct entry {
    std::weak_ptr<closableConnection> c;
    connectionPhase phase = connectionPhase::idle;
    clock::time_point since;  // in this phase
    std::string address;      // the key of its cap; empty when it does not count against one
  };
  void enter(uint64_t id, entry& e, connectionPhase p);
  std::shared_ptr<closableConnection> takeLongest(waiting& w, clock::time_point now);
  std::vector<std::shared_ptr<closableConnection>> everyone();

  const size_t max_;
  std::mutex mu_;
  std::unordered_map<uint64_t, entry> all_;
  waiting idle_, head_;
  std::unordered_map<std::string, size_t> perAddress_;
  size_t bodies_ = 0;
  std::unordered_map<std::string, size_t> bodiesPerAddress_;
  std::atomic<uint64_t> next_{1};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> work_{0};
};

// The key a client's address is capped by: an IPv4 address, or an IPv6 address's /64.
std::string capKey(const ipAddr& a);
