/*
 * Looks a host name up with getaddrinfo, blocking until it answers, and copies the addresses out
 * as text before the resolver's list is freed.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/resolver.h"

namespace platform {

std::optional<std::vector<std::string>> resolveHost(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  std::vector<std::string> out;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ai->ai_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, buf, sizeof buf);
    else if (ai->ai_family == AF_INET6)
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, buf, sizeof buf);
    // buf starts zeroed, so it is still empty after another address family or a failed inet_ntop,
    // and that entry is left out.
    if (buf[0]) out.emplace_back(buf);
  }
  freeaddrinfo(res);
  return out;
}

}  // namespace platform
