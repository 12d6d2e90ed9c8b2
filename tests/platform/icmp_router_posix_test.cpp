// The Linux prober against a router that answers on the loopback of a network namespace of its own:
// both families, the ping socket and the raw one, and time-exceeded answers that quote our request as
// a router does, with its data zeroed as a forger who never saw it would, or (IPv4) its first 8 bytes
// only. The kernel's own echo replies are off there, so the router's answer is the only one.
#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp_socket_posix.h"

using namespace std::chrono;

namespace {

enum class quote { whole, zeroedData, firstEightBytes };

struct outcome {
  std::string skipped;  // why the scenario could not be set up
  echoResult result;
  bool raw = false;  // the prober's socket kind
};

bool writeSysctl(const std::string& path, const std::string& value) {
  std::ofstream f("/proc/sys/" + path);
  f << value;
  return static_cast<bool>(f.flush());
}

bool loopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  bool up = ioctl(fd, SIOCGIFFLAGS, &r) == 0;
  r.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &r) == 0;
  close(fd);
  return up;
}

uint16_t checksum(const std::vector<uint8_t>& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) sum += uint32_t(b[i]) << 8 | (i + 1 < b.size() ? b[i + 1] : 0);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// What the router quotes of the request as it arrived (IPv4: with its IP header; IPv6: the ICMPv6
// message, behind the IPv6 header the router writes back).
std::vector<uint8_t> quoted(std::vector<uint8_t> request, bool v6, quote q) {
  const size_t icmpAt = v6 ? 0 : size_t(request[0] & 0x0F) * 4;
  if (q == quote::zeroedData) std::fill(request.begin() + icmpAt + 8, request.end(), 0);
  if (q == quote::firstEightBytes) request.resize(icmpAt + 8);
  if (!v6) return request;
  std::vector<uint8_t> header(40, 0);
  header[0] = 0x60;
  header[4] = uint8_t(request.size() >> 8);
  header[5] = uint8_t(request.size());
  header[6] = IPPROTO_ICMPV6;
  header[7] = 1;
  header[23] = header[39] = 1;  // from ::1 to ::1
  header.insert(header.end(), request.begin(), request.end());
  return header;
}

// Waits for one echo request on the router's raw socket and answers it with a time exceeded.
void answerOnce(int router, bool v6, quote q) {
  std::array<uint8_t, 2048> b{};
  const auto until = steady_clock::now() + seconds(2);
  while (steady_clock::now() < until) {
    const ssize_t n = recv(router, b.data(), b.size(), MSG_DONTWAIT);
    if (n <= 0) {
      std::this_thread::sleep_for(milliseconds(1));
      continue;
    }
    const size_t icmpAt = v6 ? 0 : size_t(b[0] & 0x0F) * 4;
    if (size_t(n) < icmpAt + 8 || b[icmpAt] != (v6 ? 128 : 8)) continue;
    std::vector<uint8_t> answer = {uint8_t(v6 ? 3 : 11), 0, 0, 0, 0, 0, 0, 0};
    const auto q2 = quoted({b.begin(), b.begin() + n}, v6, q);
    answer.insert(answer.end(), q2.begin(), q2.end());
    if (!v6) {  // an ICMPv6 raw socket's checksum is the kernel's
      const uint16_t sum = checksum(answer);
      answer[2] = uint8_t(sum >> 8);
      answer[3] = uint8_t(sum);
    }
    sockaddr_storage to{};
    socklen_t len;
    if (v6) {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(to);
      in6.sin6_family = AF_INET6;
      in6.sin6_addr = in6addr_loopback;
      len = sizeof in6;
    } else {
      auto& in = reinterpret_cast<sockaddr_in&>(to);
      in.sin_family = AF_INET;
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof in;
    }
    (void)sendto(router, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), len);
    return;
  }
}

// One probe in a network namespace of its own, on a thread of its own (a namespace is a thread's).
outcome probeThroughRouter(bool v6, bool ping, quote q) {
  outcome o;
  std::thread t([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      o.skipped = "no network namespace of its own (needs root)";
      return;
    }
    if (!loopbackUp() || !writeSysctl("net/ipv4/icmp_echo_ignore_all", "1") ||
        !writeSysctl("net/ipv6/icmp/echo_ignore_all", "1") ||
        !writeSysctl("net/ipv4/ping_group_range", ping ? "0 2147483647" : "1 0")) {
      o.skipped = "the namespace's loopback or ICMP settings cannot be set";
      return;
    }
    const int router =
        socket(v6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC, v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    openedSocket s = openIcmpSocket(v6);
    if (router < 0 || !s.socket) {
      o.skipped = "no sockets: " + s.failure;
      if (router >= 0) close(router);
      return;
    }
    o.raw = s.socket->raw;
    std::thread r(answerOnce, router, v6, q);
    const ipAddr loopback = v6 ? *ipaddr::parse("::1") : ipaddr::v4(127, 0, 0, 1);
    o.result = exchangeEcho(*s.socket, loopback, 1, milliseconds(300));
    r.join();
    close(router);
  });
  t.join();
  return o;
}

}  // namespace

TEST(IcmpRouter, AnErrorCountsOnlyWhenItQuotesTheRequestsRandomValue) {
  const struct {
    const char* what;
    bool v6, ping;
    quote q;
    echoKind want;
    bool shortQuote;
  } cases[] = {
      {"IPv4 ping socket, whole quote", false, true, quote::whole, echoKind::timeExceeded, false},
      {"IPv4 ping socket, data zeroed", false, true, quote::zeroedData, echoKind::noAnswer, false},
      {"IPv4 ping socket, first 8 bytes", false, true, quote::firstEightBytes, echoKind::timeExceeded, true},
      {"IPv4 raw socket, whole quote", false, false, quote::whole, echoKind::timeExceeded, false},
      {"IPv4 raw socket, data zeroed", false, false, quote::zeroedData, echoKind::noAnswer, false},
      {"IPv4 raw socket, first 8 bytes", false, false, quote::firstEightBytes, echoKind::timeExceeded, true},
      {"IPv6 ping socket, whole quote", true, true, quote::whole, echoKind::timeExceeded, false},
      {"IPv6 ping socket, data zeroed", true, true, quote::zeroedData, echoKind::noAnswer, false},
      {"IPv6 ping socket, first 8 bytes", true, true, quote::firstEightBytes, echoKind::noAnswer, false},
      {"IPv6 raw socket, whole quote", true, false, quote::whole, echoKind::timeExceeded, false},
      {"IPv6 raw socket, data zeroed", true, false, quote::zeroedData, echoKind::noAnswer, false},
      {"IPv6 raw socket, first 8 bytes", true, false, quote::firstEightBytes, echoKind::noAnswer, false},
  };
  for (const auto& c : cases) {
    const outcome o = probeThroughRouter(c.v6, c.ping, c.q);
    if (!o.skipped.empty()) GTEST_SKIP() << o.skipped;
    EXPECT_EQ(o.raw, !c.ping) << c.what << ": the socket kind the case is about";
    EXPECT_EQ(o.result.kind, c.want) << c.what;
    EXPECT_EQ(o.result.shortQuote, c.shortQuote) << c.what;
    if (c.want == echoKind::timeExceeded) {
      EXPECT_EQ(o.result.from, c.v6 ? *ipaddr::parse("::1") : ipaddr::v4(127, 0, 0, 1)) << c.what;
    }
  }
}
