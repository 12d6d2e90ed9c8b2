// One HTTP request between the caller and the worker that runs it. The worker (the platform's
// HTTP client, which has no overall deadline of its own) opens the request, hands over the head,
// then reads the body ahead while the caller wants it; the caller waits for each until the request's
// deadline and leaves a late worker behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/hand_off.h"
#include "base/read_ahead.h"
#include "platform/http.h"

namespace platform {

// The response line and headers, or why there is no response.
struct httpHead {
  bool ok = false;
  netError error;  // when !ok
  int status = 0;
  int64_t length = -1;  // Content-Length, or -1
};

inline constexpr size_t kReadAhead = 1 << 20;

struct httpExchange {
  explicit httpExchange(deadline d) : until(d) {}
  const deadline until;
  handOff<httpHead> head;
  readAhead<netError> body{kReadAhead};
  // Set from the head on the caller's side, before the response is handed out.
  int status = 0;
  int64_t length = -1;
};

// A failure in the same words on every system. `what` names the step and the host ("connect H",
// "read body from H"), never the path: a path may carry a secret (a bot token). `detail` is the
// system's own text, for the kinds that show it (certificate and other).
netError describeFailure(netFail kind, const std::string& what, const std::string& host, const std::string& detail);
// A body that ended before the length the server announced.
netError bodyCutShort(const std::string& host, int64_t got, int64_t announced);

// The platform's worker for one request: puts the head, then gives the body (never past the
// request's bodyLimit: the end is reported there) while the caller wants it. The caller may have
// left at any point; the worker then stops at its next step.
void runExchange(const std::shared_ptr<httpExchange>& x, const httpRequest& req);

}  // namespace platform
