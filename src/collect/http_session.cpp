#include "collect/http_session.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <limits>
#include <optional>

#include "base/text.h"
#include "collect/client_address.h"
#include "collect/limits.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using steadyClock = std::chrono::steady_clock;
using plainStream = beast::tcp_stream;
using tlsStream = beast::ssl_stream<beast::tcp_stream>;

// The read buffer holds a whole head, and no more than a little of a body at a time.
constexpr size_t kBufferBytes = limits::kHeadBytes + 4096;
constexpr size_t kReadBytes = 4096;
constexpr char kRetryAfter[] = "5";

std::chrono::seconds transferTime(size_t bytes) {
  return limits::kTransferGrace + std::chrono::seconds(bytes / limits::kBytesPerSecond);
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool lessName(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
  return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

// Every field of a name, joined with commas as HTTP allows.
std::string joined(const httpFields& headers, std::string_view name) {
  std::string out;
  for (const auto& [k, v] : headers)
    if (text::asciiLower(k) == name) out += (out.empty() ? "" : ",") + v;
  return out;
}

template <class Stream>
class session : public closableConnection, public std::enable_shared_from_this<session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, tlsStream>;

 public:
  template <class... Args>
  session(sessionShared& shared, ipAddr peer, bool trusted, uint64_t id, Args&&... args)
      : shared_(shared), stream_(std::forward<Args>(args)...), peer_(peer), trusted_(trusted), id_(id) {}

  ~session() override {
    if (bodyBytes_ > 0) shared_.table.releaseBody(bodyClient_, bodyBytes_);
    if (proxied_) shared_.table.giveAddress(req_.client);
    shared_.table.leave(id_);
  }

  void start(bool admitted) {
    admitted_ = admitted;
    net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->handshake(); });
  }

  void closeWaiting(connectionPhase phase, bool always) override {
    net::post(stream_.get_executor(), [self = this->shared_from_this(), phase, always] {
      if (always || self->phase_ <= phase) self->close();
    });
  }

 private:
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void setPhase(connectionPhase p) {
    if (p == phase_) return;
    phase_ = p;
    shared_.table.setPhase(id_, p);
  }

  void handshake() {
    req_.client = peer_;
    req_.secure = kTls;
    if constexpr (kTls) {
      // A handshake not done in time is a slow client like one that trickles its head.
      setPhase(connectionPhase::head);
      lowest().expires_after(limits::kHandshakeTime);
      stream_.async_handshake(net::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->close();
        self->ready();
      });
    } else {
      ready();
    }
  }

  void ready() {
    if (!admitted_) {
      setPhase(connectionPhase::head);
      return refuse(503, "too many connections from this address; try again later", true);
    }
    headDeadline_ = steadyClock::now() + limits::kHeadTime;
    waitRequest(true);
  }

  // Idle until a request's first byte: on a new connection within the head's time, on a kept-alive one
  // within kIdleTime, whereupon its head has kHeadTime.
  void waitRequest(bool first) {
    if (shared_.table.stopping()) return close();
    if (!first) headDeadline_ = steadyClock::now() + limits::kHeadTime;
    if (buffer_.size() > 0) return readHead();  // sent before the last answer went out
    setPhase(connectionPhase::idle);
    if (first)
      lowest().expires_at(headDeadline_);
    else
      lowest().expires_after(limits::kIdleTime);
    stream_.async_read_some(buffer_.prepare(kReadBytes),
                            [self = this->shared_from_this(), first](beast::error_code ec, size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              if (!first) self->headDeadline_ = steadyClock::now() + limits::kHeadTime;
                              self->readHead();
                            });
  }

  void readHead() {
    setPhase(connectionPhase::head);
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(limits::kHeadBytes));
    // Judged against the route's limit once the head is read; the parser must not refuse it first.
    parser_->body_limit(std::numeric_limits<uint64_t>::max());
    lowest().expires_at(headDeadline_);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    setPhase(connectionPhase::busy);
    if (ec == http::error::header_limit)
      return refuse(431, "the request's head is larger than " + std::to_string(limits::kHeadBytes / 1024) + " KiB");
    if (ec) {
      // A head that is no HTTP gets 400; a connection that ended or timed out gets nothing.
      const bool malformed = ec.category() == http::make_error_code(http::error::bad_method).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
      return malformed ? refuse(400, "") : close();
    }
    const auto& m = parser_->get();
    req_.method = std::string(m.method_string());
    const std::string_view target(m.target().data(), m.target().size());
    const size_t query = target.find('?');
    req_.path = percentDecode(target.substr(0, query), false);
    if (query != std::string_view::npos) parseQuery(target.substr(query + 1), req_.params);
    for (const auto& f : m) req_.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req_.client = clientAddress(peer_, trusted_, joined(req_.headers, "x-forwarded-for"));
    req_.secure = kTls || forwardedHttps(trusted_, joined(req_.headers, "x-forwarded-proto"));
    version_ = m.version();
    keepAlive_ = m.keep_alive();
    if (!knownMethod(req_.method)) return refuse(400, "");
    route_ = shared_.router.find(req_.method, req_.path, req_.captures);
    if (trusted_) {
      // A proxy holds many clients' connections: its clients are counted per request.
      if (!shared_.table.takeAddress(req_.client))
        return refuse(503, "too many requests from this address at once; try again later", true);
      proxied_ = true;
    }
    // The body is judged before a byte of it is read, whatever the method and path: it is never
    // unpacked, and never larger than its route takes (none for most).
    const size_t limit = route_ ? route_->bodyLimit : 0;
    const auto length = parser_->content_length();
    if (parser_->chunked() || req_.hasHeader("Transfer-Encoding") || (limit > 0 && !length))
      return refuse(411, "a body needs a Content-Length");
    if (length && *length > limit)
      return refuse(413, limit > 0 ? "the body is larger than " + std::to_string(limit / 1024) + " KiB"
                                   : "this request takes no body");
    for (const auto& [name, value] : req_.headers)
      if (text::asciiLower(name) == "content-encoding" && text::asciiLower(text::trim(value)) != "identity")
        return refuse(415, "a body is taken as it is, not compressed");
    const size_t bytes = static_cast<size_t>(length.value_or(0));
    // Through a trusted proxy its client's share is taken, not the proxy's.
    if (bytes > 0 && !shared_.table.reserveBody(req_.client, bytes))
      return refuse(503, "the server is busy; try again later", true);
    bodyBytes_ = bytes;
    bodyClient_ = req_.client;
    if (parser_->is_done()) return dispatch();
    if (text::asciiLower(req_.header("Expect")) == "100-continue") {
      continue_.emplace(http::status::continue_, 11);
      lowest().expires_after(limits::kTransferGrace);
      return http::async_write(stream_, *continue_, [self = this->shared_from_this()](beast::error_code e, size_t) {
        self->continue_.reset();
        if (e) return self->close();
        self->readBody();
      });
    }
    readBody();
  }

  void readBody() {
    // A client that holds its body back may give way like one that holds its head back.
    setPhase(connectionPhase::head);
    parser_->body_limit(bodyBytes_);
    bodyDeadline_ = steadyClock::now() + transferTime(bodyBytes_);
    readMoreBody();
  }

  // Each piece of the body re-arms the deadline: a body that stalls is closed after the grace time, and
  // one that trickles by the average rate's deadline.
  void readMoreBody() {
    lowest().expires_at(std::min(bodyDeadline_, steadyClock::now() + limits::kTransferGrace));
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, size_t) {
                            if (ec) return self->close();
                            if (self->parser_->is_done()) return self->dispatch();
                            self->readMoreBody();
                          });
  }

  // The handler runs on the worker pool (it may wait for the database); its answer comes back here.
  void dispatch() {
    setPhase(connectionPhase::busy);
    req_.body = std::move(parser_->get().body());
    parser_.reset();
    if (text::startsWith(text::asciiLower(req_.header("Content-Type")), "application/x-www-form-urlencoded"))
      parseQuery(req_.body, req_.params);
    if (!shared_.table.takeWork()) return refuse(503, "the server is busy; try again later", true);
    lowest().expires_never();
    try {
      postWork();
    } catch (...) {
      shared_.table.giveWork();
      throw;
    }
  }

  void postWork() {
    net::post(shared_.workers, [self = this->shared_from_this()] {
      // Nothing may leave a worker thread (that ends the process): a request that fails past its handler
      // (out of memory, say) ends its connection.
      bool given = false;
      try {
        httpResponse res = self->shared_.router.respond(self->route_, self->req_);
        self->shared_.table.giveWork();
        given = true;
        net::post(self->stream_.get_executor(),
                  [self, res = std::move(res)]() mutable { self->write(std::move(res), false); });
      } catch (...) {
        if (!given) self->shared_.table.giveWork();
        try {
          self->closeWaiting(connectionPhase::busy, true);
        } catch (...) {
        }
      }
    });
  }

  void refuse(int status, const std::string& why, bool retry = false) {
    httpResponse res = shared_.router.refuse(req_, status, why);
    if (retry) res.setHeader("Retry-After", kRetryAfter);
    write(std::move(res), true);
  }

  void write(httpResponse res, bool last) {
    closing_ = last || !keepAlive_ || shared_.table.stopping();
    if (closing_)
      res.setHeader("Connection", "close");
    else if (version_ == 10)
      res.setHeader("Connection", "keep-alive");
    // A HEAD answer tells the length of the body it leaves out.
    res.setHeader("Content-Length", std::to_string(res.body.size()));
    std::stable_sort(res.headers.begin(), res.headers.end(), lessName);
    out_.emplace();
    out_->version(11);
    out_->result(static_cast<unsigned>(res.status));
    for (const auto& [name, value] : res.headers) out_->insert(name, value);
    if (req_.method != "HEAD") out_->body() = std::move(res.body);
    lowest().expires_after(transferTime(out_->body().size()));
    http::async_write(stream_, *out_,
                      [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onWritten(ec); });
  }

  void onWritten(beast::error_code ec) {
    out_.reset();
    if (bodyBytes_ > 0) shared_.table.releaseBody(bodyClient_, bodyBytes_);
    bodyBytes_ = 0;
    if (proxied_) shared_.table.giveAddress(req_.client);
    proxied_ = false;
    if (ec) return close();
    if (closing_) return linger();
    req_ = httpRequest();
    req_.client = peer_;
    req_.secure = kTls;
    route_ = nullptr;
    waitRequest(false);
  }

  // After the last answer: what the client still sends (the body of a refused request) is read and
  // dropped for a moment, so that closing does not reset the connection before the answer is read.
  void linger() {
    setPhase(connectionPhase::head);
    lowest().expires_after(limits::kLingerTime);
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->close(); });
    } else {
      beast::error_code ignored;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      drain();
    }
  }

  void drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(kReadBytes), [self = this->shared_from_this()](beast::error_code ec,
                                                                                           size_t n) {
      self->lingered_ += n;
      if (ec || self->lingered_ > limits::kLingerBytes) return self->close();
      self->drain();
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    lowest().close();
  }

  sessionShared& shared_;
  Stream stream_;
  const ipAddr peer_;
  const bool trusted_;
  const uint64_t id_;
  bool admitted_ = true;
  connectionPhase phase_ = connectionPhase::idle;
  beast::flat_buffer buffer_{kBufferBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> out_;
  std::optional<http::response<http::empty_body>> continue_;
  steadyClock::time_point headDeadline_;
  steadyClock::time_point bodyDeadline_;
  httpRequest req_;
  const httpRoute* route_ = nullptr;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool proxied_ = false;  // req_.client holds a slot of its address
  size_t bodyBytes_ = 0;  // reserved in the body budget
  ipAddr bodyClient_;     // whose share they are taken from
  size_t lingered_ = 0;
};

template <class Stream, class... Args>
void run(sessionShared& shared, const ipAddr& peer, bool trusted, Args&&... args) {
  const uint64_t id = shared.table.nextId();
  auto s = std::make_shared<session<Stream>>(shared, peer, trusted, id, std::forward<Args>(args)...);
  const bool admitted = shared.table.admit(id, s, peer, !trusted);
  s->start(admitted);
}

}  // namespace

ipAddr addressOf(const net::ip::address& a) {
  ipAddr out;
  if (a.is_v4()) {
    const auto b = a.to_v4().to_bytes();
    out.v4 = true;
    std::copy(b.begin(), b.end(), out.b.begin());
    return out;
  }
  const auto b = a.to_v6().to_bytes();
  // A dual-stack socket shows an IPv4 client as ::ffff:a.b.c.d.
  if (a.to_v6().is_v4_mapped()) {
    out.v4 = true;
    std::copy(b.begin() + 12, b.end(), out.b.begin());
    return out;
  }
  std::copy(b.begin(), b.end(), out.b.begin());
  return out;
}

void startSession(tcp::socket socket, sessionShared& shared) {
  beast::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;
  // An answer goes out in two writes (head, body): without this the second waits for the client's
  // delayed acknowledgement, 40 ms a request.
  socket.set_option(tcp::no_delay(true), ec);
  const ipAddr peer = addressOf(remote.address());
  const bool trusted = isTrustedProxy(peer, shared.trustedProxies);
  if (shared.tls)
    run<tlsStream>(shared, peer, trusted, std::move(socket), *shared.tls);
  else
    run<plainStream>(shared, peer, trusted, std::move(socket));
}
