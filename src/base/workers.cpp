#include "base/workers.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include <pthread.h>

namespace workers {
namespace {

// A worker idle this long ends, so a burst of blocked calls does not leave its threads behind for
// good, while steady use keeps reusing the same few.
constexpr std::chrono::seconds kIdleLife{30};

struct job {
  uint64_t id;
  std::function<void()> work;
};

struct pool {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<job> queue;
  uint64_t nextId = 0;
  size_t idle = 0;   // workers waiting for a job
  size_t alive = 0;  // workers started and not ended
};

// Never destroyed: workers may still be running when the process ends.
pool& thePool() {
  static auto* p = new pool();
  return *p;
}

void serve(pool& p) {
  std::unique_lock<std::mutex> lk(p.mu);
  for (;;) {
    p.idle++;
    bool got = p.cv.wait_for(lk, kIdleLife, [&] { return !p.queue.empty(); });
    p.idle--;
    if (!got) {
      p.alive--;
      return;
    }
    std::function<void()> work = std::move(p.queue.front().work);
    p.queue.pop_front();
    lk.unlock();
    work();
    work = nullptr;  // what the job holds goes before the lock is taken again
    lk.lock();
  }
}

// A worker thread is made detached from the start. std::thread can only detach a thread after it
// has started, and MinGW's pthreads can then hand one thread's record to two new threads when the
// detach meets the thread's end: one of them never runs its function.
bool startWorker(pool& p) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t t;
  int rc = pthread_create(
      &t, &attr,
      [](void* arg) -> void* {
        serve(*static_cast<pool*>(arg));
        return nullptr;
      },
      &p);
  pthread_attr_destroy(&attr);
  return rc == 0;
}

}  // namespace

bool post(std::function<void()> work) {
  pool& p = thePool();
  std::unique_lock<std::mutex> lk(p.mu);
  const uint64_t id = p.nextId++;
  p.queue.push_back({id, std::move(work)});
  if (p.idle >= p.queue.size()) {
    p.cv.notify_one();
    return true;
  }
  p.alive++;
  lk.unlock();
  if (startWorker(p)) return true;
  lk.lock();
  p.alive--;
  // Take the job back unless a worker has already taken it.
  for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
    if (it->id == id) {
      p.queue.erase(it);
      return false;
    }
  }
  return true;
}

size_t count() {
  pool& p = thePool();
  std::lock_guard<std::mutex> lk(p.mu);
  return p.alive;
}

}  // namespace workers
