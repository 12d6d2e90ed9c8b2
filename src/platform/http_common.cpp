/*
 * Runs a request on a worker while the caller waits, and holds the escaping and error wording that
 * go with it. httpOpen shares an httpExchange with the worker, takes the response head from it and
 * wraps it in an httpResponse, through which the body is read. The one deadline in the exchange
 * bounds the wait for the head and the later reads alike. Failures travel as netError values,
 * whose kind decides the wording.
 */
#include <cstdint>

#include "base/workers.h"
#include "platform/http_exchange.h"

namespace platform {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// "a b:c" becomes "a+b%3Ac" as a form value and "a%20b:c" as a path segment.
std::string escape(const std::string& s, bool form) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside hex.
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c) || (!form && c == ':')) {
      out += ch;
    } else if (form && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string queryEscape(const std::string& s) {
  return escape(s, true);
}

std::string pathEscape(const std::string& s) {
  return escape(s, false);
}

// Only the certificate and default cases use detail, and only a failed lookup names the host in
// place of `what`.
netError describeFailure(netFail kind, const std::string& what, const std::string& host, const std::string& detail) {
  switch (kind) {
    case netFail::timeout:
      return {kind, what + ": timed out"};
    case netFail::noSuchHost:
      return {kind, "lookup " + host + ": no such host"};
    case netFail::certificate:
      return {kind, what + ": TLS certificate problem: " + detail};
    case netFail::refused:
      return {kind, what + ": connection refused"};
    default:
      return {kind, what + ": " + detail};
  }
}

netError bodyCutShort(const std::string& host, int64_t got, int64_t announced) {
  return {netFail::interrupted, "read body from " + host + ": unexpected EOF after " + std::to_string(got) + " of " +
                                    std::to_string(announced) + " bytes"};
}

httpOpenResult httpOpen(const httpRequest& req, deadline until) {
  httpOpenResult r;
  auto x = std::make_shared<httpExchange>(until);
  // The worker gets its own share of the exchange and a copy of the request, since it may still be
  // running when a timed-out caller has returned.
  if (!workers::post([x, req] { runExchange(x, req); })) {
    r.error = {netFail::other, "cannot start request: no thread available"};
    return r;
  }
  std::optional<httpHead> head = x->head.take(until);
  if (!head) {
    // No response object will exist to close the body, so the reader's side is given up here.
    x->body.leave();
    r.error = {netFail::timeout, "request timed out while awaiting headers"};
    return r;
  }
  if (!head->ok) {
    r.error = head->error;
    return r;
  }
  // Filled in before the response is built, as status() and contentLength() read them from the
  // exchange.
  x->status = head->status;
  x->length = head->length;
  r.response = std::make_unique<httpResponse>(x);
  return r;
}

httpResponse::httpResponse(std::shared_ptr<httpExchange> x) : x_(std::move(x)) {}

httpResponse::~httpResponse() {
  close();
}

int httpResponse::status() const {
  return x_->status;
}

int64_t httpResponse::contentLength() const {
  return x_->length;
}

void httpResponse::close() {
  x_->body.leave();
}

httpReadResult httpResponse::read(char* buf, size_t cap) {
  // Uses the deadline given to httpOpen, so time spent on the headers is no longer there for the
  // body.
  auto c = x_->body.read(buf, cap, x_->until);
  httpReadResult r;
  r.count = c.count;
  r.end = c.end;
  // Lateness is tested first and wins over a failure reported by the same read.
  if (c.late) {
    r.failed = true;
    r.error = {netFail::timeout, "request timed out while reading body"};
  } else if (c.failure) {
    r.failed = true;
    r.error = *c.failure;
  }
  return r;
}

bool readRest(httpResponse& resp, std::string& into, netError& error) {
  char buf[16384];
  for (;;) {
    httpReadResult got = resp.read(buf, sizeof buf);
    if (got.failed) {
      error = got.error;
      return false;
    }
    // Tested before the append, as the end comes with a count of 0 and nothing to add.
    if (got.end) return true;
    into.append(buf, got.count);
  }
}

// {a: "1 2", b: "x&y"} gives "a=1+2&b=x%26y": an "&" inside a value is escaped, so it cannot pass
// for a separator. An empty map gives an empty string.
std::string formEncode(const std::map<std::string, std::string>& form) {
  std::string out;
  for (const auto& [k, v] : form) {
    if (!out.empty()) out += '&';
    out += queryEscape(k);
    out += '=';
    out += queryEscape(v);
  }
  return out;
}

std::string shortNetErr(const netError& error) {
  switch (error.kind) {
    case netFail::noSuchHost:
      return "DNS lookup failed (no such host)";
    case netFail::certificate:
      return "HTTPS certificate problem";
    case netFail::timeout:
      return "timed out";
    case netFail::refused:
      return "connection refused";
    default:
      break;
  }
  std::string_view msg = error.message;
  if (msg.size() <= 120) return std::string(msg);
  // The last 120 bytes, moved forward to a character boundary so no UTF-8 sequence is split.
  size_t start = msg.size() - 120;
  while (start < msg.size() && (static_cast<unsigned char>(msg[start]) & 0xC0) == 0x80) start++;
  // In valid UTF-8 the start moves by at most 3 bytes, so 117 to 120 bytes remain.
  return std::string(msg.substr(start));
}

}  // namespace platform
