// The collector's HTTP(S) server: Boost.Beast on Boost.Asio. A few threads move the bytes of every
// connection, however many there are and however slowly they send; the handlers (which wait for the
// database) run on a bounded pool of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/ipaddr.h"
#include "collect/router.h"

struct httpServerOptions {
  std::string host;
  int port = 0;  // 0: any free port
  std::string tlsCert;  // both set: HTTPS
  std::string tlsKey;
  std::vector<ipAddr> trustedProxies;
  std::function<void(const std::string&)> note;  // a line for the log
};

// Serves the router's routes until SIGTERM or SIGINT, then lets the requests under way finish (for
// limits::kStopGrace at most). Says where it listens through `note`; returns the reason when it cannot.
std::string runHttpServer(const httpRouter& router, const httpServerOptions& opt);
