// HTTP(S) client: one request per call, an overall deadline that covers connection, redirects and
// body, and failures as values of a kind (a time-out, a name that does not resolve, ...) with a
// message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/hand_off.h"

namespace platform {

enum class netFail {
  badRequest,   // the request could not be built (malformed URL, unsupported scheme)
  timeout,      // the deadline passed, or the system's own time-out struck
  noSuchHost,   // the host name does not resolve
  certificate,  // the server's certificate was refused
  refused,      // nothing accepts connections at that address
  interrupted,  // the body ended before the length the server announced
  unsupported,  // this platform has no HTTP client
  other,
};

struct netError {
  netFail kind = netFail::other;
  std::string message;  // never contains the request's path or query
};

struct httpRequest {
  std::string method = "GET";
  std::string url;
  std::string contentType;  // sent only when not empty
  std::string authorization;  // the Authorization header's value; sent only when not empty
  // Straight to the host, never through a proxy the system names (for plain HTTP on this computer,
  // where a proxy would carry the request, and its credential, over the network in the clear).
  bool direct = false;
  std::string body;
  // The response body is never read past this many bytes: reads report the end there.
  int64_t bodyLimit = INT64_MAX;
  // Off: a redirect is returned as the response instead of being followed (one request, no more).
  bool followRedirects = true;
};

struct httpReadResult {
  size_t count = 0;  // bytes placed in the buffer
  bool end = false;  // the body ended cleanly; count is 0 then
  bool failed = false;
  netError error;  // when failed
};

struct httpExchange;

// A response whose status line and headers have arrived; the body is read on demand.
class httpResponse {
 public:
  explicit httpResponse(std::shared_ptr<httpExchange> x);
  ~httpResponse();
  httpResponse(const httpResponse&) = delete;
  httpResponse& operator=(const httpResponse&) = delete;

  int status() const;
  // The Content-Length the server announced, or -1 when it sent none.
  int64_t contentLength() const;
  // Reads up to cap bytes, waiting at most until the request's deadline.
  httpReadResult read(char* buf, size_t cap);
  // Drops the rest of the body; later reads report the end. Also done by the destructor.
  void close();

 private:
  std::shared_ptr<httpExchange> x_;
};

struct httpOpenResult {
  std::unique_ptr<httpResponse> response;  // set when a response arrived
  netError error;                          // when response is empty
};

// Sends the request and waits for the response headers until the deadline.
httpOpenResult httpOpen(const httpRequest& req, deadline until);

// Reads the rest of the body, up to the request's bodyLimit, onto `into`. Returns false with the
// failure in `error` when a read fails; what arrived before stays in `into`.
bool readRest(httpResponse& resp, std::string& into, netError& error);

// A failure as a person reads it: the common kinds in a few words, anything else its own message cut
// to its last 120 bytes.
std::string shortNetErr(const netError& error);

// False where the platform layer has no HTTP client (the native Linux build).
bool httpSupported();

// application/x-www-form-urlencoded: keys in byte order (alphabetical for the ASCII keys used here),
// values percent-encoded with "+" for a space.
std::string formEncode(const std::map<std::string, std::string>& form);
// Percent-encoding of one form value (unreserved characters stay, a space becomes "+").
std::string queryEscape(const std::string& s);
// Percent-encoding for one path segment: unreserved characters and ":" stay.
std::string pathEscape(const std::string& s);

}  // namespace platform
