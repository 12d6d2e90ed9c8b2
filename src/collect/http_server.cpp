#include "collect/http_server.h"

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <csignal>
#include <optional>
#include <thread>

#include "collect/connection_table.h"
#include "collect/http_session.h"
#include "collect/limits.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each connection holds a file: as many as the file limit allows (raised to its hard limit), up to
// limits::kMaxConnections.
size_t connectionRoom() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024 - limits::kReservedFiles;
  if (r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
  }
  if (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > limits::kMaxConnections + limits::kReservedFiles)
    return limits::kMaxConnections;
  return std::max<size_t>(16, static_cast<size_t>(r.rlim_cur) - std::min<size_t>(r.rlim_cur, limits::kReservedFiles));
}

std::optional<net::ssl::context> tlsContext(const httpServerOptions& opt, std::string& error) {
  net::ssl::context ctx(net::ssl::context::tls_server);
  ctx.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                  net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 |
                  net::ssl::context::no_compression);
  // An idle connection gives its buffers back: thousands of them cost little.
  SSL_CTX_set_mode(ctx.native_handle(), SSL_MODE_RELEASE_BUFFERS);
  boost::system::error_code ec;
  ctx.use_certificate_chain_file(opt.tlsCert, ec);
  if (!ec) ctx.use_private_key_file(opt.tlsKey, net::ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(ctx.native_handle()) != 1) {
    error = "cannot use the TLS certificate " + opt.tlsCert + " with the key " + opt.tlsKey;
    return std::nullopt;
  }
  return ctx;
}

// Accepts connections while there is room for them (connectionTable::makeRoom); the backlog holds
// the others meanwhile.
class listener {
 public:
  listener(net::io_context& ioc, tcp::acceptor& acceptor, sessionShared& shared)
      : ioc_(ioc), acceptor_(acceptor), shared_(shared), wait_(acceptor.get_executor()) {}

  void next() {
    if (shared_.table.stopping()) return;
    // Whatever fails here (out of memory, say), the accepting goes on: a server that stops accepting
    // would look alive and serve no one.
    bool room = false;
    try {
      room = shared_.table.makeRoom();
    } catch (const std::exception&) {
      return later(std::chrono::milliseconds(100));
    }
    if (!room) return later(std::chrono::milliseconds(20));
    acceptor_.async_accept(net::make_strand(ioc_), [this](boost::system::error_code ec, tcp::socket socket) {
      if (ec == net::error::operation_aborted) return;
      if (ec) return later(std::chrono::milliseconds(100));  // out of files, say: try again shortly
      try {
        startSession(std::move(socket), shared_);
      } catch (const std::exception&) {
        // That connection is lost (its socket closes with it); the next ones are not.
      }
      next();
    });
  }

  void stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    wait_.cancel();
  }

 private:
  void later(std::chrono::milliseconds pause) {
    wait_.expires_after(pause);
    wait_.async_wait([this](boost::system::error_code ec) {
      if (!ec) next();
    });
  }

  net::io_context& ioc_;
  tcp::acceptor& acceptor_;
  sessionShared& shared_;
  net::steady_timer wait_;
};

}  // namespace

std::string runHttpServer(const httpRouter& router, const httpServerOptions& opt) {
  std::string error;
  std::optional<net::ssl::context> tls;
  if (!opt.tlsCert.empty()) {
    tls = tlsContext(opt, error);
    if (!tls) return error;
  }
  const std::string where = opt.port == 0 ? opt.host : opt.host + ":" + std::to_string(opt.port);
  net::io_context ioc(static_cast<int>(limits::kIoThreads));
  // The acceptor, its timers and the signals share one strand: a signal stops the accepting on one I/O
  // thread while the other may be in the middle of arming it.
  const auto control = net::make_strand(ioc);
  tcp::acceptor acceptor(control);
  boost::system::error_code ec;
  tcp::resolver resolver(ioc);
  const auto found = resolver.resolve(opt.host, std::to_string(opt.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return "cannot listen on " + where;
  const tcp::endpoint endpoint = *found.begin();
  // SO_REUSEADDR only: SO_REUSEPORT would let a second collector start on the same port and take half
  // the connections unnoticed. A full backlog, so a burst of clients is not dropped.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return "cannot listen on " + where;
  const int port = acceptor.local_endpoint().port();

  std::signal(SIGPIPE, SIG_IGN);
  net::signal_set signals(control, SIGTERM, SIGINT);
  net::thread_pool workers(limits::kWorkers);
  connectionTable table(connectionRoom());
  sessionShared shared{router, table, workers, opt.trustedProxies, tls ? &*tls : nullptr};
  listener accepting(ioc, acceptor, shared);
  net::steady_timer grace(control), watch(control);

  // SIGTERM: no new connections, none kept waiting for another request; the requests under way finish,
  // and after the grace time whatever is left is closed. The I/O threads end with the last connection.
  std::function<void()> watchTable = [&] {
    if (table.size() == 0) {
      grace.cancel();
      return;
    }
    watch.expires_after(std::chrono::milliseconds(50));
    watch.async_wait([&](boost::system::error_code e) {
      if (!e) watchTable();
    });
  };
  signals.async_wait([&](boost::system::error_code e, int sig) {
    if (e) return;
    if (opt.note) opt.note("stopping on signal " + std::to_string(sig));
    accepting.stop();
    table.stop();
    grace.expires_after(limits::kStopGrace);
    grace.async_wait([&](boost::system::error_code g) {
      if (!g) table.closeAll();
    });
    watchTable();
  });

  if (opt.note)
    opt.note(std::string("listening on ") + (tls ? "https://" : "http://") +
             (opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host) + ":" + std::to_string(port));
  net::post(control, [&accepting] { accepting.next(); });
  // A connection's handler that throws (out of memory, say) ends that connection, not the thread.
  auto run = [&ioc, &opt] {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception& e) {
        if (opt.note) opt.note(std::string("a connection failed inside the server: ") + e.what());
      }
    }
  };
  std::vector<std::thread> io;
  for (size_t i = 1; i < limits::kIoThreads; i++) io.emplace_back(run);
  run();
  for (auto& t : io) t.join();
  workers.join();
  return {};
}
