// One client connection: its requests read under the limits (limits.h), each handed to the worker pool,
// the answer written back; plain TCP or TLS. Everything but the handlers runs on the I/O threads, on
// the connection's own strand.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <vector>

#include "base/ipaddr.h"
#include "collect/connection_table.h"
#include "collect/router.h"

struct sessionShared {
  const httpRouter& router;
  connectionTable& table;
  boost::asio::thread_pool& workers;
  std::vector<ipAddr> trustedProxies;
  boost::asio::ssl::context* tls = nullptr;  // HTTPS when set
};

// Serves an accepted socket (on a strand of its own) until the connection ends.
void startSession(boost::asio::ip::tcp::socket socket, sessionShared& shared);

ipAddr addressOf(const boost::asio::ip::address& a);
