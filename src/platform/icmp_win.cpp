// The prober on Windows: iphlpapi's IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle, resolved by
// name on first use, and their statuses and reply layout translated into the probe's terms.
#include "platform/icmp_win.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <ipexport.h>

#include <cstring>

#include "platform/safe_dlls_win.h"
#include "platform/syserr.h"

namespace {

using createFn = HANDLE(WINAPI*)();
using sendEchoFn = DWORD(WINAPI*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
using closeFn = BOOL(WINAPI*)(HANDLE);

struct loaded {
  createFn create = nullptr;
  sendEchoFn send = nullptr;
  closeFn close = nullptr;
};

const loaded& functions() {
  static const loaded fns = [] {
    loaded f;
    // Resolved by name at first use, so the program starts even where iphlpapi lacks them; from
    // System32 only, never a copy beside the program.
    auto lib = static_cast<HMODULE>(platform::loadSystemDll(platform::systemDllLoader(), "iphlpapi.dll"));
    if (!lib) return f;
    f.create = reinterpret_cast<createFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpCreateFile")));
    f.send = reinterpret_cast<sendEchoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpSendEcho")));
    f.close = reinterpret_cast<closeFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IcmpCloseHandle")));
    if (!f.create || !f.send || !f.close) f = loaded{};
    return f;
  }();
  return fns;
}

// A small reply buffer truncates time-exceeded packets into time-outs (Wine does so): a full MTU.
constexpr DWORD kReplyBufferSize = 1500;

class iphlpapiProber : public echoProber {
 public:
  explicit iphlpapiProber(HANDLE h) : h_(h) {}
  ~iphlpapiProber() override { functions().close(h_); }
  iphlpapiProber(const iphlpapiProber&) = delete;
  iphlpapiProber& operator=(const iphlpapiProber&) = delete;

  echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
    if (!destination.v4 || ttl < 1 || ttl > 255) return {echoKind::sendFailed};
    uint8_t data[kEchoDataSize] = {};
    IP_OPTION_INFORMATION options{};
    options.Ttl = static_cast<UCHAR>(ttl);
    alignas(ICMP_ECHO_REPLY) uint8_t reply[kReplyBufferSize] = {};
    const DWORD n = functions().send(h_, ipToDWORD(destination.b.data(), 4), data, sizeof data, &options, reply,
                                     sizeof reply, static_cast<DWORD>(limit.count()));
    return echoResultOf(n, reply, n == 0 ? GetLastError() : 0);
  }

 private:
  HANDLE h_;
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

echoResult answerOf(const ICMP_ECHO_REPLY& e) {
  echoResult r;
  r.kind = echoKind::otherError;
  for (const statusMeaning& m : kStatuses)
    if (m.status == e.Status) r.kind = m.kind, r.code = m.code;
  // IPAddr holds the octets in network order in memory.
  uint8_t b[4];
  std::memcpy(b, &e.Address, 4);
  if (e.Address != 0) r.from = ipaddr::v4(b[0], b[1], b[2], b[3]);
  r.rtt = std::chrono::milliseconds(e.RoundTripTime);  // whole milliseconds is all it measures
  return r;
}

}  // namespace

echoResult echoResultOf(unsigned long replies, const void* buffer, unsigned long lastError) {
  // Nothing stored: a time-out, or a request that never went out. Neither says who or why.
  if (replies == 0) return {lastError == IP_REQ_TIMED_OUT ? echoKind::noAnswer : echoKind::sendFailed};
  ICMP_ECHO_REPLY first;
  std::memcpy(&first, buffer, sizeof first);
  return answerOf(first);
}

openedProber openSystemProber(const ipAddr&) {
  const loaded& fns = functions();
  if (!fns.create) return {nullptr, "iphlpapi.dll does not provide IcmpCreateFile, IcmpSendEcho and IcmpCloseHandle."};
  HANDLE h = fns.create();
  if (h == INVALID_HANDLE_VALUE || h == nullptr)
    return {nullptr, "IcmpCreateFile failed: " + platform::systemMessage(GetLastError())};
  return {std::make_unique<iphlpapiProber>(h), ""};
}
