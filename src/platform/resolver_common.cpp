/*
 * Looks a host name up with getaddrinfo on either system and returns its IPv4 and IPv6 addresses
 * as text, in the resolver's order. The call blocks until the resolver answers.
 */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <mutex>

#include "platform/resolver.h"

namespace platform {

std::optional<std::vector<std::string>> resolveHost(const std::string& name) {
#ifdef _WIN32
  // Winsock must be started once per process before getaddrinfo.
  static std::once_flag once;
  // Threads that arrive together wait here until WSAStartup has returned, so none of them reaches
  // getaddrinfo before it.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
#endif
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  std::vector<std::string> out;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ai->ai_family == AF_INET) {
      auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
      inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf);
    } else if (ai->ai_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
      inet_ntop(AF_INET6, &sin6->sin6_addr, buf, sizeof buf);
    } else {
      // The loop's own step still moves on to the next entry, so another address family adds
      // nothing to the list.
      continue;
    }
    out.emplace_back(buf);
  }
  freeaddrinfo(res);
  return out;
}

}  // namespace platform
