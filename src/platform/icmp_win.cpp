// The prober on Windows: iphlpapi's IcmpCreateFile and IcmpSendEcho (IPv4), Icmp6CreateFile and
// Icmp6SendEcho2 (IPv6) and IcmpCloseHandle, resolved by name on first use, and their statuses and
// reply layouts translated into the probe's terms.
#include "platform/icmp_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <ipexport.h>

#include <cstddef>
#include <cstring>

#include "platform/safe_dlls_win.h"
#include "platform/syserr.h"

namespace {

using createFn = HANDLE(WINAPI*)();
using sendEchoFn = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
using sendEcho6Fn = DWORD(WINAPI*)(HANDLE, HANDLE, FARPROC, PVOID, sockaddr_in6*, sockaddr_in6*, LPVOID, WORD,
                                   PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
using closeFn = BOOL(WINAPI*)(HANDLE);

struct loaded {
  createFn create = nullptr;
  sendEchoFn send = nullptr;
  createFn create6 = nullptr;  // none where the system has no ICMPv6 functions
  sendEcho6Fn send6 = nullptr;
  closeFn close = nullptr;
};

template <typename F>
F function(HMODULE lib, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

const loaded& functions() {
  static const loaded fns = [] {
    loaded f;
    // Resolved by name at first use, so the program starts even where iphlpapi lacks them; from
    // System32 only, never a copy beside the program.
    auto lib = static_cast<HMODULE>(platform::loadSystemDll(platform::systemDllLoader(), "iphlpapi.dll"));
    if (!lib) return f;
    f.create = function<createFn>(lib, "IcmpCreateFile");
    f.send = function<sendEchoFn>(lib, "IcmpSendEcho");
    f.close = function<closeFn>(lib, "IcmpCloseHandle");
    if (!f.create || !f.send || !f.close) return loaded{};
    f.create6 = function<createFn>(lib, "Icmp6CreateFile");
    f.send6 = function<sendEcho6Fn>(lib, "Icmp6SendEcho2");
    if (!f.create6 || !f.send6) f.create6 = nullptr, f.send6 = nullptr;
    return f;
  }();
  return fns;
}

// A small reply buffer truncates time-exceeded packets into time-outs (Wine does so): a full MTU.
constexpr DWORD kReplyBufferSize = 1500;

// ICMPV6_ECHO_REPLY, which MinGW's headers lack, as the system lays it out: the SDK packs
// IPV6_ADDRESS_EX to bytes (port at 0, flow at 2, address at 6 in network order, scope at 22), then
// the status at 28 and the round trip in whole milliseconds at 32. MinGW's IPV6_ADDRESS_EX is not
// packed, so it is not used here.
constexpr size_t kReply6AddressAt = 6, kReply6StatusAt = 28, kReply6RoundTripAt = 32, kReply6Size = 36;
static_assert(kReply6Size <= kReplyBufferSize);

class iphlpapiProber : public echoProber {
 public:
  iphlpapiProber(HANDLE h, bool v6) : h_(h), v6_(v6) {}
  ~iphlpapiProber() override { functions().close(h_); }
  iphlpapiProber(const iphlpapiProber&) = delete;
  iphlpapiProber& operator=(const iphlpapiProber&) = delete;

  echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
    if (destination.v4 == v6_ || ttl < 1 || ttl > 255) return {echoKind::sendFailed};
    uint8_t data[kEchoDataSize] = {};
    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(ttl);  // the hop limit of an IPv6 request
    alignas(ICMP_ECHO_REPLY) uint8_t reply[kReplyBufferSize] = {};
    const auto timeout = static_cast<DWORD>(limit.count());
    if (!v6_) {
      const DWORD n = functions().send(h_, ipToDWORD(destination.b.data(), 4), data, sizeof data, &options, reply,
                                       sizeof reply, timeout);
      return echoResultOf(n, reply, n == 0 ? GetLastError() : 0);
    }
    sockaddr_in6 from{}, to{};
    from.sin6_family = to.sin6_family = AF_INET6;
    std::memcpy(&to.sin6_addr, destination.b.data(), 16);
    to.sin6_scope_id = destination.zone;  // a link-local destination goes out through its interface
    const DWORD n = functions().send6(h_, nullptr, nullptr, nullptr, &from, &to, data, sizeof data, &options, reply,
                                      sizeof reply, timeout);
    return echo6ResultOf(n, reply, n == 0 ? GetLastError() : 0);
  }

 private:
  HANDLE h_;
  bool v6_;
};

// What each status says in ICMP's terms: the unreachable ones by the ICMP code they stand for. Any
// other (parameter problem, source quench, statuses with no ICMP message behind them) is another
// error.
struct statusMeaning {
  ULONG status;
  echoKind kind;
  uint8_t code;
};
constexpr statusMeaning kStatuses[] = {
    {IP_SUCCESS, echoKind::echoReply, 0},
    {IP_TTL_EXPIRED_TRANSIT, echoKind::timeExceeded, 0},
    {IP_TTL_EXPIRED_REASSEM, echoKind::timeExceeded, 1},
    {IP_DEST_NET_UNREACHABLE, echoKind::unreachable, 0},
    {IP_DEST_HOST_UNREACHABLE, echoKind::unreachable, 1},
    {IP_DEST_PROT_UNREACHABLE, echoKind::unreachable, 2},
    {IP_DEST_PORT_UNREACHABLE, echoKind::unreachable, 3},
    {IP_PACKET_TOO_BIG, echoKind::unreachable, 4},
    {IP_BAD_ROUTE, echoKind::unreachable, 5},
};
// The same numbers under their IPv6 names, with ICMPv6's codes (RFC 4443); a packet too big is a
// message of its own there, so it is another error. IP_TIME_EXCEEDED is a time exceeded with a code
// other than in transit (IP_HOP_LIMIT_EXCEEDED is that one), so it is no hop's reply.
constexpr statusMeaning kStatuses6[] = {
    {IP_SUCCESS, echoKind::echoReply, 0},
    {IP_HOP_LIMIT_EXCEEDED, echoKind::timeExceeded, 0},
    {IP_TIME_EXCEEDED, echoKind::timeExceeded, 1},
    {IP_REASSEMBLY_TIME_EXCEEDED, echoKind::timeExceeded, 1},
    {IP_DEST_NO_ROUTE, echoKind::unreachable, 0},
    {IP_DEST_PROHIBITED, echoKind::unreachable, 1},
    {IP_DEST_ADDR_UNREACHABLE, echoKind::unreachable, 3},
    {IP_DEST_PORT_UNREACHABLE, echoKind::unreachable, 4},
    {IP_DEST_UNREACHABLE, echoKind::unreachable, 0},
};

template <size_t N>
echoResult answerOf(const statusMeaning (&meanings)[N], ULONG status, std::optional<ipAddr> from, ULONG rttMs) {
  echoResult r;
  r.kind = echoKind::otherError;
  for (const statusMeaning& m : meanings)
    if (m.status == status) r.kind = m.kind, r.code = m.code;
  r.from = from;
  r.rtt = std::chrono::milliseconds(rttMs);  // whole milliseconds is all it measures
  return r;
}

// Nothing stored: a time-out, or a request that never went out. Neither says who or why.
echoResult nothingStored(unsigned long lastError) {
  return {lastError == IP_REQ_TIMED_OUT ? echoKind::noAnswer : echoKind::sendFailed};
}

}  // namespace

echoResult echoResultOf(unsigned long replies, const void* buffer, unsigned long lastError) {
  if (replies == 0) return nothingStored(lastError);
  ICMP_ECHO_REPLY first;
  std::memcpy(&first, buffer, sizeof first);
  // IPAddr holds the octets in network order in memory.
  uint8_t b[4];
  std::memcpy(b, &first.Address, 4);
  std::optional<ipAddr> from;
  if (first.Address != 0) from = ipaddr::v4(b[0], b[1], b[2], b[3]);
  return answerOf(kStatuses, first.Status, from, first.RoundTripTime);
}

echoResult echo6ResultOf(unsigned long replies, const void* buffer, unsigned long lastError) {
  if (replies == 0) return nothingStored(lastError);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  ipAddr a;
  std::memcpy(a.b.data(), bytes + kReply6AddressAt, 16);
  ULONG status = 0;
  unsigned int roundTrip = 0;
  std::memcpy(&status, bytes + kReply6StatusAt, sizeof status);
  std::memcpy(&roundTrip, bytes + kReply6RoundTripAt, sizeof roundTrip);
  std::optional<ipAddr> from;
  if (!ipaddr::isUnspecified(a)) from = a;
  return answerOf(kStatuses6, status, from, roundTrip);
}

openedProber openSystemProber(const ipAddr& destination) {
  const loaded& fns = functions();
  if (!fns.create) return {nullptr, "iphlpapi.dll does not provide IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle."};
  const bool v6 = !destination.v4;
  if (v6 && !fns.create6) return {nullptr, "iphlpapi.dll does not provide Icmp6CreateFile and Icmp6SendEcho2."};
  HANDLE h = v6 ? fns.create6() : fns.create();
  if (h == INVALID_HANDLE_VALUE || h == nullptr)
    return {nullptr, std::string(v6 ? "Icmp6CreateFile" : "IcmpCreateFile") +
                         " failed: " + platform::systemMessage(GetLastError())};
  return {std::make_unique<iphlpapiProber>(h, v6), ""};
}
