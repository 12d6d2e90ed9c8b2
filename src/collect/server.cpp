#include "collect/server.h"

#include <signal.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include "base/text.h"
#include "collect/report_doc.h"
#include "collect/routes.h"

namespace {

using httplib::Server;

constexpr size_t kFormBytes = 8 * 1024;
// Threads that serve connections; a client that keeps its connection open holds one while it does.
constexpr size_t kThreads = 64;

constexpr char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Refuses a body before it is read: without a length (chunked), larger than the route takes, or
// compressed (a small compressed body can unpack to any size). The connection closes after such an
// answer, so the unread body is never taken for the next request.
Server::HandlerResponse checkBody(const httplib::Request& req, httplib::Response& res) {
  if (req.method != "POST" && req.method != "PUT" && req.method != "PATCH") return Server::HandlerResponse::Unhandled;
  const size_t limit = req.path == "/v1/reports" ? kMaxReportBytes : kFormBytes;
  int status = 0;
  std::string why;
  const std::string length = req.get_header_value("Content-Length");
  const std::string encoding = text::asciiLower(req.get_header_value("Content-Encoding"));
  uint64_t bytes = 0;
  const bool counted = std::from_chars(length.data(), length.data() + length.size(), bytes).ec == std::errc();
  if (req.has_header("Transfer-Encoding") || !counted) {
    status = 411;
    why = "a body needs a Content-Length";
  } else if (bytes > limit) {
    status = 413;
    why = "the body is larger than " + std::to_string(limit / 1024) + " KiB";
  } else if (!encoding.empty() && encoding != "identity") {
    status = 415;
    why = "a body is taken as it is, not compressed";
  } else {
    return Server::HandlerResponse::Unhandled;
  }
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content("{\"error\": \"" + why + "\"}\n", "application/json");
  return Server::HandlerResponse::Handled;
}

std::unique_ptr<Server> makeServer(const serverOptions& opt, std::string& error) {
  if (opt.tlsCert.empty()) return std::make_unique<Server>();
  auto s = std::make_unique<httplib::SSLServer>(opt.tlsCert.c_str(), opt.tlsKey.c_str());
  if (!s->is_valid()) {
    error = "cannot use the TLS certificate " + opt.tlsCert + " with the key " + opt.tlsKey;
    return nullptr;
  }
  return s;
}

// SIGTERM and SIGINT wait for this thread, which stops the server; every other thread has them blocked.
void stopOnSignal(Server& server) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &server] {
    int sig = 0;
    sigwait(&set, &sig);
    logLine("stopping on signal " + std::to_string(sig));
    server.stop();
  }).detach();
}

}  // namespace

void logLine(const std::string& line) {
  // One write per line, so lines of different threads do not mix.
  const std::string out = "velqor-collect: " + text::printable(line) + "\n";
  std::cerr.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cerr.flush();
}

int64_t nowSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string serveCollector(reportStore& store, const serverOptions& opt) {
  std::string error;
  auto server = makeServer(opt, error);
  if (!server) return error;
  routeContext ctx{store,
                   !opt.tlsCert.empty(),
                   {},
                   {},
                   rateLimiter(opt.limits.reportsPerToken),
                   {store, rateLimiter(opt.limits.enrollsPerAddress), rateLimiter(opt.limits.enrollsPerKey)}};
  server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // An answer goes out in two writes (head, body): without this the second waits for the client's
  // delayed acknowledgement, 40 ms a request.
  server->set_tcp_nodelay(true);
  server->set_keep_alive_max_count(1000);
  server->set_keep_alive_timeout(5);
  server->set_read_timeout(std::chrono::seconds(10));
  server->set_write_timeout(std::chrono::seconds(10));
  server->set_payload_max_length(kMaxReportBytes);
  httplib::Headers headers = {{"Content-Security-Policy", kPolicy},
                              {"X-Content-Type-Options", "nosniff"},
                              // no-referrer would make a browser send "Origin: null" with our own forms.
                              {"Referrer-Policy", "same-origin"},
                              {"X-Frame-Options", "DENY"}};
  if (ctx.tls) headers.emplace("Strict-Transport-Security", "max-age=31536000");
  server->set_default_headers(headers);
  server->set_pre_routing_handler(checkBody);
  server->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
  });
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("{\"error\": \"" + std::to_string(res.status) + "\"}\n", "application/json");
  });
  server->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    logLine("a request to " + req.path + " failed inside the server");
    res.status = 500;
    res.set_content("{\"error\": \"internal error\"}\n", "application/json");
  });
  // Method, path (never the query or a header) and status: no credential reaches the log. Reports taken
  // are counted instead (reportTally).
  server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if ((req.path == "/v1/reports" && (res.status == 200 || res.status == 201)) ||
        (req.path == "/v1/health" && res.status == 200))
      return;
    logLine(req.method + " " + req.path + " " + std::to_string(res.status));
  });
  // For a load balancer: this collector serves, and its database answers.
  server->Get("/v1/health", [&store](const httplib::Request&, httplib::Response& res) {
    const std::string error = store.ping();
    res.status = error.empty() ? 200 : 503;
    res.set_content(error.empty() ? "{\"database\": \"ok\"}\n" : "{\"database\": \"unavailable\"}\n",
                    "application/json");
  });
  addReportRoutes(*server, ctx);
  addViewerRoutes(*server, ctx);

  // cpp-httplib 0.11 listens with a backlog of 5, and its default options set SO_REUSEPORT. A burst of
  // clients overflows such a backlog (connections dropped, a client's request reset), and SO_REUSEPORT
  // would let a second collector start on the same port and take half the connections unnoticed. So
  // the socket gets SO_REUSEADDR only, and a full backlog once it is bound.
  int listening = -1;
  server->set_socket_options([&listening](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = sock;
  });
  int port = opt.port;
  if (port == 0) {
    port = server->bind_to_any_port(opt.host);
    if (port < 0) return "cannot listen on " + opt.host;
  } else if (!server->bind_to_port(opt.host, port)) {
    return "cannot listen on " + opt.host + ":" + std::to_string(port);
  }
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  stopOnSignal(*server);
  logLine(std::string("listening on ") + (ctx.tls ? "https://" : "http://") +
          (opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host) + ":" + std::to_string(port));
  if (!server->listen_after_bind()) return "the server stopped with an error";
  return {};
}
