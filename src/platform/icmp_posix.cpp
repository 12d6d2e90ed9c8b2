// The prober on Linux, over the ICMP sockets of icmp_socket_posix.cpp.
#include "platform/icmp.h"
#include "platform/icmp_socket_posix.h"

namespace {

// Puts one owned ICMP socket behind the prober interface; each echo is one blocking exchange on
// it.
class socketProber : public echoProber {
 public:
  explicit socketProber(std::unique_ptr<icmpSocket> s) : s_(std::move(s)) {}

  echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
    // Checked before the cast to uint8_t, which would turn 256 into 0.
    if (ttl < 1 || ttl > 255) return {echoKind::sendFailed};
    return exchangeEcho(*s_, destination, static_cast<uint8_t>(ttl), limit);
  }

 private:
  std::unique_ptr<icmpSocket> s_;
};

}  // namespace

openedProber openSystemProber(const ipAddr& destination) {
  // This fixes the prober's address family: a later echo to the other one gives sendFailed.
  openedSocket o = openIcmpSocket(!destination.v4);
  if (!o.socket) return {nullptr, o.failure};
  return {std::make_unique<socketProber>(std::move(o.socket)), ""};
}
