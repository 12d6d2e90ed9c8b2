// The prober on Linux, over the ICMP sockets of icmp_socket_posix.cpp.
#include "platform/icmp.h"
#include "platform/icmp_socket_posix.h"

namespace {

class socketProber : public echoProber {
 public:
  explicit socketProber(icmpSocket* s) : s_(s) {}
  ~socketProber() override { closeIcmpSocket(s_); }
  socketProber(const socketProber&) = delete;
  socketProber& operator=(const socketProber&) = delete;

  echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
    if (ttl < 1 || ttl > 255) return {echoKind::sendFailed};
    std::lock_guard<std::mutex> lock(s_->mu);
    return exchangeEcho(*s_, destination, static_cast<uint8_t>(ttl), limit);
  }

 private:
  icmpSocket* s_;
};

}  // namespace

openedProber openSystemProber(const ipAddr& destination) {
  openedSocket o = openIcmpSocket(!destination.v4);
  if (!o.socket) return {nullptr, o.failure};
  return {std::make_unique<socketProber>(o.socket), ""};
}
