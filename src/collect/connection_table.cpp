#include "collect/connection_table.h"

#include <vector>

#include "collect/limits.h"

std::string capKey(const ipAddr& a) {
  return std::string(reinterpret_cast<const char*>(a.b.data()), a.v4 ? 4 : 8) + (a.v4 ? "4" : "6");
}

namespace {

// Connections let in beyond the limit while the ones given way close: a part of limits::kReservedFiles.
constexpr size_t kOvershoot = 32;
// A connection that has waited less is not closed for another: its request may be on its way.
constexpr auto kWaitedEnough = std::chrono::milliseconds(250);

}  // namespace

connectionTable::connectionTable(size_t maxConnections) : max_(maxConnections) {}

void connectionTable::enter(uint64_t id, entry& e, connectionPhase p) {
  if (e.phase == connectionPhase::idle) idle_.erase({e.since, id});
  if (e.phase == connectionPhase::head) head_.erase({e.since, id});
  e.phase = p;
  e.since = clock::now();
  if (p == connectionPhase::idle) idle_.insert({e.since, id});
  if (p == connectionPhase::head) head_.insert({e.since, id});
}

bool connectionTable::admit(uint64_t id, std::weak_ptr<closableConnection> c, const ipAddr& peer, bool capped) {
  std::lock_guard<std::mutex> lock(mu_);
  entry e{std::move(c), connectionPhase::busy, {}, {}};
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
  entry& in = all_.emplace(id, std::move(e)).first->second;
  // One over its address's cap is only answered and closed: it may give way like a head.
  enter(id, in, admitted ? connectionPhase::idle : connectionPhase::head);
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
  enter(id, it->second, connectionPhase::busy);
  all_.erase(it);
}

void connectionTable::setPhase(uint64_t id, connectionPhase p) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = all_.find(id);
  if (it != all_.end()) enter(id, it->second, p);
}

std::shared_ptr<closableConnection> connectionTable::takeLongest(waiting& w, clock::time_point now) {
  if (w.empty() || now - w.begin()->first < kWaitedEnough) return nullptr;
  // Taken out of the set, so the next call picks another.
  const uint64_t id = w.begin()->second;
  w.erase(w.begin());
  const auto it = all_.find(id);
  return it == all_.end() ? nullptr : it->second.c.lock();
}

bool connectionTable::makeRoom() {
  // Closed outside the lock: a connection that ends with the last reference leaves the table.
  std::shared_ptr<closableConnection> idle, head;
  bool room = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const size_t n = all_.size();
    const auto now = clock::now();
    if (n >= max_ * limits::kPressurePercent / 100) idle = takeLongest(idle_, now);
    if (n >= max_) {
      // The head that has taken longest gives way to the new connection; as it closes on its own
      // thread, a few more are let in meanwhile, so the queue of new ones moves as fast as they come.
      head = takeLongest(head_, now);
      room = (idle || head) && n < max_ + kOvershoot;
    }
  }
  // Each closes on its own thread, unless it has moved on by then.
  if (idle) idle->closeWaiting(connectionPhase::idle, false);
  if (head) head->closeWaiting(connectionPhase::head, false);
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

bool connectionTable::reserveBody(const ipAddr& client, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = capKey(client);
  const auto a = bodiesPerAddress_.find(key);
  const size_t held = a == bodiesPerAddress_.end() ? 0 : a->second;
  if (bodies_ + bytes > limits::kBodyBudget || held + bytes > limits::kBodyShare) return false;
  bodies_ += bytes;
  bodiesPerAddress_[key] = held + bytes;
  return true;
}

void connectionTable::releaseBody(const ipAddr& client, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  bodies_ -= std::min(bodies_, bytes);
  const auto a = bodiesPerAddress_.find(capKey(client));
  if (a == bodiesPerAddress_.end()) return;
  a->second -= std::min(a->second, bytes);
  if (a->second == 0) bodiesPerAddress_.erase(a);
}

bool connectionTable::takeWork() {
  if (work_.fetch_add(1) < limits::kQueuedRequests) return true;
  work_--;
  return false;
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
