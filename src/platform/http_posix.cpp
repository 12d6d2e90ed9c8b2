// The shipped program is Windows-only; the native build keeps the interface so the portable code
// links, and every request fails plainly.
#include "platform/http.h"

namespace platform {

struct httpExchange {};

httpResponse::httpResponse(std::shared_ptr<httpExchange> x) : x_(std::move(x)) {}
httpResponse::~httpResponse() = default;
int httpResponse::status() const {
  return 0;
}
int64_t httpResponse::contentLength() const {
  return -1;
}
void httpResponse::close() {}

httpReadResult httpResponse::read(char*, size_t) {
  httpReadResult r;
  r.failed = true;
  r.error = {netFail::unsupported, "HTTP is not supported on this platform"};
  return r;
}

httpOpenResult httpOpen(const httpRequest&, deadline) {
  httpOpenResult r;
  r.error = {netFail::unsupported, "HTTP is not supported on this platform"};
  return r;
}

bool httpSupported() {
  return false;
}

}  // namespace platform
