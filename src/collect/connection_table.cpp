#include "collect/connection_table.h"

#include <vector>

#include "collect/limits.h"

std::string capKey(const ipAddr& a) {
  return std::string(reinterpret_cast<const char*>(a.b.data()), a.v4 ? 4 : 8) + (a.v4 ? "4" : "6");
}

connectionTable::connectionTable(size_t maxConnections) : max_(maxConnections) {}

bool connectionTable::admit(uint64_t id, std::weak_ptr<closableConnection> c, const ipAddr& peer, bool capped) {
  std::lock_guard<std::mutex> lock(mu_);
  entry e{std::move(c), connectionPhase::idle, {}};
  bool admitted = true;
  if (capped) {
    const std::string key = capKey(peer);
    size_t& n = perAddress_[key];
    if (n >= limits::kConnectionsPerAddress) {
      admitted = false;
    } else {
      n++;
      e.address = key;
    }
  }
  all_.emplace(id, std::move(e));
  if (admitted) idle_.insert(id);
  return admitted;
}

void connectionTable::leave(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = all_.find(id);
  if (it == all_.end()) return;
  if (!it->second.address.empty()) {
    const auto a = perAddress_.find(it->second.address);
    if (a != perAddress_.end() && --a->second == 0) perAddress_.erase(a);
  }
  idle_.erase(id);
  head_.erase(id);
  all_.erase(it);
}

void connectionTable::setPhase(uint64_t id, connectionPhase p) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = all_.find(id);
  if (it == all_.end()) return;
  it->second.phase = p;
  idle_.erase(id);
  head_.erase(id);
  if (p == connectionPhase::idle) idle_.insert(id);
  if (p == connectionPhase::head) head_.insert(id);
}

std::shared_ptr<closableConnection> connectionTable::takeOldest(std::set<uint64_t>& waiting) {
  // Taken out of the set, so the next call picks another.
  const uint64_t id = *waiting.begin();
  waiting.erase(waiting.begin());
  const auto it = all_.find(id);
  return it == all_.end() ? nullptr : it->second.c.lock();
}

bool connectionTable::makeRoom() {
  // Closed outside the lock: a connection that ends with the last reference leaves the table.
  std::shared_ptr<closableConnection> idle, waiting;
  bool room = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t n = all_.size();
    if (n >= max_ * limits::kPressurePercent / 100 && !idle_.empty()) idle = takeOldest(idle_);
    if (n >= max_) {
      room = false;
      if (!head_.empty()) waiting = takeOldest(head_);
    }
  }
  // It closes on its own thread, unless it has moved past waiting by then.
  if (idle) idle->closeWaiting(connectionPhase::idle, false);
  if (waiting) waiting->closeWaiting(connectionPhase::head, false);
  return room;
}

bool connectionTable::takeAddress(const ipAddr& client) {
  std::lock_guard<std::mutex> lock(mu_);
  size_t& n = perAddress_[capKey(client)];
  if (n >= limits::kConnectionsPerAddress) return false;
  n++;
  return true;
}

void connectionTable::giveAddress(const ipAddr& client) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto a = perAddress_.find(capKey(client));
  if (a != perAddress_.end() && --a->second == 0) perAddress_.erase(a);
}

bool connectionTable::reserveBody(size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (bodies_ + bytes > limits::kBodyBudget) return false;
  bodies_ += bytes;
  return true;
}

void connectionTable::releaseBody(size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  bodies_ -= std::min(bodies_, bytes);
}

std::vector<std::shared_ptr<closableConnection>> connectionTable::everyone() {
  std::vector<std::shared_ptr<closableConnection>> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, e] : all_)
    if (auto c = e.c.lock()) out.push_back(std::move(c));
  return out;
}

void connectionTable::stop() {
  stopping_ = true;
  for (const auto& c : everyone()) c->closeWaiting(connectionPhase::head, false);
}

void connectionTable::closeAll() {
  for (const auto& c : everyone()) c->closeWaiting(connectionPhase::busy, true);
}

size_t connectionTable::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return all_.size();
}
