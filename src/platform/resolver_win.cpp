#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/resolver.h"
#include "platform/utf16.h"

namespace platform {

std::optional<std::vector<std::string>> resolveHost(const std::string& name) {
  // Winsock must be started once per process before the first lookup.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  ADDRINFOW* res = nullptr;
  // The wide call: a name outside the ANSI code page (an internationalised one) resolves as typed.
  if (GetAddrInfoW(toWide(name).c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  std::vector<std::string> out;
  for (ADDRINFOW* ai = res; ai; ai = ai->ai_next) {
    wchar_t buf[INET6_ADDRSTRLEN] = {};
    if (ai->ai_family == AF_INET)
      InetNtopW(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, buf, INET6_ADDRSTRLEN);
    else if (ai->ai_family == AF_INET6)
      InetNtopW(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, buf, INET6_ADDRSTRLEN);
    if (buf[0]) out.push_back(toUtf8(buf));
  }
  FreeAddrInfoW(res);
  return out;
}

}  // namespace platform
