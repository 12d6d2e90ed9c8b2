#include "platform/icmp_socket_posix.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After netinet/in.h, which tells the kernel headers not to define the address structures again.
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "base/text.h"
#include "platform/files.h"
#include "platform/icmp_packets.h"
#include "platform/random.h"

using namespace std::chrono;

// The layout parseQueuedError reads the IP_RECVERR record by.
static_assert(offsetof(sock_extended_err, ee_origin) == errRecord::kOrigin);
static_assert(offsetof(sock_extended_err, ee_type) == errRecord::kType);
static_assert(offsetof(sock_extended_err, ee_code) == errRecord::kCode);
static_assert(sizeof(sock_extended_err) == errRecord::kOffender);
static_assert(offsetof(sockaddr_in, sin_family) == 0 && sizeof(sa_family_t) == 2 &&
              offsetof(sockaddr_in, sin_addr) == 4);
static_assert(SO_EE_ORIGIN_ICMP == errRecord::kOriginIcmp && AF_INET == errRecord::kFamilyInet);
static_assert(offsetof(sockaddr_in6, sin6_family) == 0 && offsetof(sockaddr_in6, sin6_addr) == errRecord::kAddress6 &&
              sizeof(sockaddr_in6) == errRecord::kSize6 - errRecord::kOffender);
static_assert(SO_EE_ORIGIN_ICMP6 == errRecord::kOriginIcmp6 && AF_INET6 == errRecord::kFamilyInet6);

namespace {

// A raw socket's id, and every socket's first sequence and data, are random: another run's answers,
// and a stranger's forged ones, then match ours only by a chance too small to matter. Null, with err
// set, when the system gave no random bytes.
std::unique_ptr<icmpSocket> wrap(int fd, bool v6, bool raw, uint16_t id, int& err) {
  std::array<uint32_t, 3> r{};
  if (!platform::secureRandom(r.data(), sizeof r)) {
    err = errno;
    close(fd);
    return nullptr;
  }
  auto s = std::make_unique<icmpSocket>();
  s->fd = fd;
  s->v6 = v6;
  s->raw = raw;
  s->id = raw ? static_cast<uint16_t>(r[0]) : id;
  s->seq = static_cast<uint16_t>(r[1]);
  // Random per run, so runs of the same path may take another of a load balancer's paths; 0 and 0xFFFF
  // are both zero in one's complement and are left out.
  s->flowSum = static_cast<uint16_t>(r[2] % 0xFFFE + 1);
  s->buffer.resize(65536);  // the largest IPv4 packet
  return s;
}

// An address of either family as a socket address.
struct socketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

socketAddress socketAddressOf(const ipAddr& a, bool v6) {
  socketAddress s;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&s.storage);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, a.b.data(), 16);
    in6->sin6_scope_id = a.zone;  // a link-local destination goes out through its interface
    s.length = sizeof(sockaddr_in6);
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&s.storage);
    in->sin_family = AF_INET;
    std::memcpy(&in->sin_addr.s_addr, a.b.data(), 4);  // both keep the octets in wire order
    s.length = sizeof(sockaddr_in);
  }
  return s;
}

ipAddr addressOf(const sockaddr_storage& s) {
  ipAddr a;
  if (s.ss_family == AF_INET6) {
    std::memcpy(a.b.data(), &reinterpret_cast<const sockaddr_in6&>(s).sin6_addr, 16);
    return a;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in&>(s).sin_addr.s_addr);
  return ipaddr::v4(b[0], b[1], b[2], b[3]);
}

// A ping socket's id is the port it is bound to. The kernel hands ports out in order, and any local
// user reads them in /proc/net/icmp, so the socket binds to a random one; a port in use is tried again.
bool bindRandomId(int fd, bool v6) {
  socketAddress self = socketAddressOf(ipAddr{}, v6);
  for (int tries = 0; tries < 64; tries++) {
    const auto r = platform::secureRandomValue<uint32_t>();
    if (!r) return false;
    const auto port = htons(static_cast<uint16_t>(*r % 65535 + 1));
    if (v6)
      reinterpret_cast<sockaddr_in6*>(&self.storage)->sin6_port = port;
    else
      reinterpret_cast<sockaddr_in*>(&self.storage)->sin_port = port;
    if (bind(fd, self.get(), self.length) == 0) return true;
    if (errno != EADDRINUSE) return false;
  }
  // Nearly every id taken: let the kernel pick one.
  self = socketAddressOf(ipAddr{}, v6);
  return bind(fd, self.get(), self.length) == 0;
}

// Room for the answers of a sweep while a flood of strangers' packets queues beside them: as much as
// the system grants (beyond net.core.rmem_max only to a privileged caller).
void widenReceiveBuffer(int fd) {
  const int bytes = 4 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::unique_ptr<icmpSocket> openPing(bool v6, int& err) {
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  // Time exceeded and unreachable reports reach a ping socket only through its error queue. Bound
  // at once, so the socket's id is known before the first request.
  const int on = 1;
  socketAddress self = socketAddressOf(ipAddr{}, v6);
  socklen_t len = self.length;
  const int recvErr = v6 ? setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on)
                         : setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  if (recvErr != 0 || !bindRandomId(fd, v6) || getsockname(fd, self.get(), &len) != 0) {
    err = errno;
    close(fd);
    return nullptr;
  }
  widenReceiveBuffer(fd);
  const uint16_t port = v6 ? reinterpret_cast<sockaddr_in6*>(&self.storage)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&self.storage)->sin_port;
  return wrap(fd, v6, false, ntohs(port), err);
}

std::unique_ptr<icmpSocket> openRaw(bool v6, int& err) {
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  // Only the types that can answer an echo request are queued, not every ICMP packet of the host;
  // where the filter cannot be set, the parser drops the rest all the same.
  if (v6) {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB})
      ICMP6_FILTER_SETPASS(type, &filter);
    (void)setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  } else {
    icmp_filter filter{~uint32_t(1u << ICMP_ECHOREPLY | 1u << ICMP_DEST_UNREACH | 1u << ICMP_SOURCE_QUENCH |
                                 1u << ICMP_TIME_EXCEEDED | 1u << ICMP_PARAMETERPROB)};
    (void)setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  }
  widenReceiveBuffer(fd);
  return wrap(fd, v6, true, 0, err);
}

std::string openFailureText(bool v6, int pingErr, int rawErr) {
  std::string why = std::string(v6 ? "Cannot open an ICMPv6 socket: ping socket: " : "Cannot open an ICMP socket: ping socket: ") +
                    std::strerror(pingErr) + "; raw socket: " + std::strerror(rawErr) + ".";
  const bool denied = (pingErr == EACCES || pingErr == EPERM) && (rawErr == EACCES || rawErr == EPERM);
  if (!denied) return why;
  std::string range = text::trim(platform::readFile("/proc/sys/net/ipv4/ping_group_range").value_or(""));
  for (char& c : range)
    if (c == '\t') c = ' ';
  return why + " A ping socket needs the user's group (gid " + std::to_string(getegid()) +
         ") inside net.ipv4.ping_group_range" + (range.empty() ? "" : " (now \"" + range + "\")") +
         ", a raw socket root or CAP_NET_RAW. Widen the range, e.g. sysctl -w "
         "net.ipv4.ping_group_range=\"0 2147483647\", or grant the program CAP_NET_RAW "
         "(setcap cap_net_raw+ep PROGRAM), or run it as root.";
}

std::span<const uint8_t> received(const icmpSocket& s, ssize_t n) {
  return {s.buffer.data(), static_cast<size_t>(n)};
}

// The readers take at most this many packets a call, so that a flood of strangers' packets cannot
// keep the caller from its time limit.
constexpr int kReadsAtOnce = 4096;
constexpr int kSendTries = 32;

// Each queued error also leaves a pending socket error, which the next plain read or send would
// return instead of doing its work: clear it.
void clearPendingError(int fd) {
  int pending = 0;
  socklen_t len = sizeof pending;
  (void)getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
}

// The error queue of a ping socket: the time exceeded and unreachable reports about its requests.
std::optional<echoAnswer> readErrors(icmpSocket& s, const echoKey& key) {
  for (int i = 0; i < kReadsAtOnce; i++) {
    sockaddr_storage sentTo{};
    alignas(cmsghdr) uint8_t control[256];
    iovec iov{s.buffer.data(), s.buffer.size()};
    msghdr m{};
    m.msg_name = &sentTo;
    m.msg_namelen = sizeof sentTo;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = recvmsg(s.fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) break;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      const bool recvErr = s.v6 ? c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR
                                : c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR;
      if (!recvErr) continue;
      std::span<const uint8_t> record(CMSG_DATA(c), c->cmsg_len - CMSG_LEN(0));
      if (auto a = parseQueuedError(record, received(s, n), addressOf(sentTo), key)) return a;
    }
  }
  clearPendingError(s.fd);
  return {};
}

// The receive queue: every ICMP packet of the host on a raw socket (a raw ICMPv6 socket hands over
// the message without its IPv6 header, so the sender comes apart), the echo replies to its id on a
// ping socket.
std::optional<echoAnswer> readPackets(icmpSocket& s, const echoKey& key) {
  for (int i = 0; i < kReadsAtOnce; i++) {
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n =
        recvfrom(s.fd, s.buffer.data(), s.buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) return {};
    const auto message = received(s, n);
    auto a = !s.raw ? parseDatagramAnswer(message, addressOf(from), key)
             : s.v6 ? parseRaw6Answer(message, addressOf(from), key)
                    : parseRawAnswer(message, key);
    if (a) return a;
  }
  return {};
}

// Drops what is queued: nothing that arrived before a request is sent can be about it. An ICMP error
// about an earlier request (a late time exceeded, say) also leaves a pending error on a ping socket,
// which would fail the next send without sending it; that is cleared too. Bounded, so a flood of
// packets cannot hold the send back.
void dropQueued(icmpSocket& s) {
  if (!s.raw) {
    for (int i = 0; i < kReadsAtOnce && recv(s.fd, s.buffer.data(), s.buffer.size(), MSG_ERRQUEUE | MSG_DONTWAIT) >= 0;
         i++) {
    }
    clearPendingError(s.fd);
  }
  for (int i = 0; i < kReadsAtOnce && recv(s.fd, s.buffer.data(), s.buffer.size(), MSG_DONTWAIT) >= 0; i++) {
  }
}

// Until something arrives (an error report counts), the time is up or a signal comes.
void waitForInput(int fd, nanoseconds left) {
  pollfd p{fd, POLLIN, 0};
  const auto secs = duration_cast<seconds>(left);
  timespec limit{static_cast<time_t>(secs.count()), static_cast<long>((left - secs).count())};
  (void)ppoll(&p, 1, &limit, nullptr);
}

}  // namespace

openedSocket openIcmpSocket(bool v6) {
  int pingErr = 0, rawErr = 0;
  if (auto s = openPing(v6, pingErr)) return {std::move(s), ""};
  if (auto s = openRaw(v6, rawErr)) return {std::move(s), ""};
  return {nullptr, openFailureText(v6, pingErr, rawErr)};
}

icmpSocket::~icmpSocket() {
  if (fd >= 0) close(fd);
}

echoResult exchangeEcho(icmpSocket& s, const ipAddr& destination, uint8_t ttl, milliseconds limit) {
  if (destination.v4 == s.v6) return {echoKind::sendFailed};  // a socket of the other family
  std::array<uint8_t, kEchoDataSize> data{};
  // A new value for every request, straight from the system: none follows from one seen on the wire.
  const auto secret = platform::secureRandomValue<uint64_t>();
  if (!secret) return {echoKind::sendFailed};
  std::memcpy(data.data(), &*secret, sizeof *secret);
  const uint16_t seq = ++s.seq;
  holdChecksum(data, s.v6, s.id, seq, s.flowSum);
  const echoKey key{s.id, seq, destination, data};
  const std::vector<uint8_t> request = echoRequest(key);
  const int ttlValue = ttl;
  socketAddress to = socketAddressOf(destination, s.v6);
  const int set = s.v6 ? setsockopt(s.fd, SOL_IPV6, IPV6_UNICAST_HOPS, &ttlValue, sizeof ttlValue)
                       : setsockopt(s.fd, SOL_IP, IP_TTL, &ttlValue, sizeof ttlValue);
  if (set != 0) return {echoKind::sendFailed};
  steady_clock::time_point sent;
  const auto send = [&] {
    dropQueued(s);
    sent = steady_clock::now();
    return sendto(s.fd, request.data(), request.size(), 0, to.get(), to.length) >= 0;
  };
  // Every error queued on a ping socket also leaves a pending error that fails the next send before
  // anything leaves. One can arrive between the emptying and the send, and under a flood of them
  // (strangers' errors quoting the socket's id) that is most sends: tried again, a bounded number of
  // times, after which a failure is the send's own (a route that is missing fails every time).
  bool sentOut = false;
  for (int tries = 0; tries < kSendTries && !sentOut; tries++) sentOut = send();
  if (!sentOut) return {echoKind::sendFailed};
  const auto deadline = sent + limit;
  for (;;) {
    std::optional<echoAnswer> answer;
    if (!s.raw) answer = readErrors(s, key);
    if (!answer) answer = readPackets(s, key);
    const auto now = steady_clock::now();
    if (answer)
      return {answer->kind, answer->from, answer->code, duration_cast<nanoseconds>(now - sent), answer->shortQuote};
    if (now >= deadline) return {echoKind::noAnswer};
    waitForInput(s.fd, deadline - now);
  }
}
