// velqor-collect's HTTP(S) server: the report endpoint for the programs, the page and the JSON API for
// support staff.
#pragma once

#include <string>
#include <vector>

#include "base/ipaddr.h"
#include "collect/rate_limit.h"
#include "collect/store.h"

struct serverOptions {
  std::string host = "127.0.0.1";
  int port = 8480;      // 0: any free port (the one taken is printed)
  std::string tlsCert;  // both set: HTTPS
  std::string tlsKey;
  std::vector<ipAddr> trustedProxies;  // reverse proxies whose X-Forwarded-For names the client
  collectLimits limits;
};

// Serves until SIGTERM or SIGINT, then finishes the requests under way. Says on standard error where it
// listens; the reason when it cannot.
std::string serveCollector(reportStore& store, const serverOptions& opt);
