// Long-lived worker threads for work that nobody joins: owner lookups, DNS queries, HTTP requests,
// the run and the update tasks.
//
// Threads are reused instead of made for each call, and are made detached (see workers.cpp): with
// one short-lived detached std::thread per DNS query, MinGW's pthreads now and then lost a thread
// that was reported as started, and its query's answer never came. A job waits in a queue that
// every worker serves, so a worker that is lost anyway leaves its job to the next one that is free.
#pragma once

#include <cstddef>
#include <functional>

namespace workers {

// Hands the job to an idle worker, or starts a worker for it when none is idle. False when no thread
// could be started for it: the job then never runs.
bool post(std::function<void()> job);

// Workers alive now, busy or idle (for tests).
size_t count();

}  // namespace workers
