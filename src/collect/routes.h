// What the server's handlers share, and the two groups of routes: the programs' reports and
// enrollments, and the viewers' page and API.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "collect/enroll.h"
#include "collect/rate_limit.h"
#include "collect/router.h"
#include "collect/store.h"

// Reporter tokens that were found lately, so a busy reporter does not cost a lookup per report. A
// removed token stops working within kTokenMemory. Tokens older than that are forgotten as new ones
// come; past kTokenMemoryMost the oldest go, so many tokens at once (one per installation, or someone
// enrolling many) cost a lookup each but never more memory.
class tokenMemory {
 public:
  using clock = std::chrono::steady_clock;
  std::optional<credential> find(const std::string& hash, clock::time_point now = clock::now());
  void keep(const std::string& hash, const credential& c, clock::time_point now = clock::now());
  size_t size();

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::pair<credential, clock::time_point>> known_;
  std::deque<std::pair<clock::time_point, std::string>> kept_;  // oldest first
};
inline constexpr auto kTokenMemory = std::chrono::seconds(60);
inline constexpr size_t kTokenMemoryMost = 100000;

// Reports taken go to the log as a count once a minute, not as a line each: at a thousand a second
// the journal would hold little else.
class reportTally {
 public:
  void count(bool stored);

 private:
  std::mutex mu_;
  int64_t stored_ = 0;
  int64_t duplicates_ = 0;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

struct routeContext {
  reportStore& store;
  tokenMemory tokens;
  reportTally tally;
  rateLimiter reportsPerToken;
  enrollContext enroll;
};

// One line on standard error, for the journal.
void logLine(const std::string& line);
int64_t nowSeconds();

// A JSON answer with its status.
void sendJson(httpResponse& res, int status, const std::string& body);

// The largest form the sign-in and sign-out take.
inline constexpr size_t kFormBytes = 8 * 1024;

// POST /v1/reports and POST /v1/enroll.
void addReportRoutes(httpRouter& router, routeContext& ctx);
void addViewerRoutes(httpRouter& router, routeContext& ctx);
