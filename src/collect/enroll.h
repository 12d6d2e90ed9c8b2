// POST /v1/enroll: an enrollment key (built into the programs) is exchanged for a reporter token of the
// installation's own, so that reports count per installation. A plain function of the request's values,
// so that whichever HTTP server carries it needs only a few lines to call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/rate_limit.h"
#include "collect/store.h"

struct enrollContext {
  reportStore& store;
  rateLimiter perAddress;  // enrollments per client address (an IPv6 client's /48)
  rateLimiter perKey;      // enrollments per enrollment key
};

struct plainAnswer {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // JSON
  std::string log;   // a line for the collector's log (the database's trouble), never for the client
};

// The largest body taken: {"program": ..., "version": ..., "reporter": ...} and room to spare.
inline constexpr size_t kMaxEnrollBytes = 8 * 1024;

// 201 {"token": "<64 hex>"} (only its hash is stored, with the key it came from); 400 a body that is no
// such JSON (413 over kMaxEnrollBytes); 401 no known key; 429 with Retry-After when the address or the key enrolled too often; 503
// with Retry-After when the database is unavailable.
plainAnswer enroll(enrollContext& ctx, std::string_view authorization, std::string_view body,
                   std::string_view clientAddress, int64_t now);
