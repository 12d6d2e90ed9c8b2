// The native build has no HTTP client of its own: every request fails plainly.
#include "platform/http_exchange.h"

namespace platform {

void runExchange(const std::shared_ptr<httpExchange>& x, const httpRequest&) {
  httpHead head;
  head.error = {netFail::unsupported, "HTTP is not supported on this platform"};
  x->head.put(head);
}

bool httpSupported() {
  return false;
}

}  // namespace platform
