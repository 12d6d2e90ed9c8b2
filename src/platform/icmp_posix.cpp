// The iphlpapi ICMP functions on Linux, with the Windows semantics the run relies on, over the
// sockets of icmp_socket_posix.cpp. A handle is an icmpSocket.
#include <algorithm>
#include <cstring>

#include "platform/icmp_socket_posix.h"
#include "platform/icmp.h"

namespace {

// What Windows sends when the caller gives no options.
constexpr uint8_t kDefaultTtl = 128;

thread_local std::string openFailure;

icmpSocket* socketOf(icmpHandle h) {
  return h == nullptr || h == kInvalidIcmpHandle ? nullptr : static_cast<icmpSocket*>(h);
}

icmpHandle createFile() {
  openedSocket o = openIcmpSocket();
  openFailure = o.failure;
  return o.socket ? o.socket : kInvalidIcmpHandle;
}

uint32_t sendEcho(icmpHandle h, uint32_t destination, void* requestData, uint16_t requestSize,
                  ipOptionInformation* options, void* replyBuffer, uint32_t replySize, uint32_t timeoutMs) {
  icmpSocket* s = socketOf(h);
  // As on Windows, the buffer holds one reply with the request's data and an ICMP error's 8 bytes.
  if (!s || !replyBuffer || replySize < sizeof(icmpEchoReply) + requestSize + 8) return 0;
  if (!requestData) requestSize = 0;
  const uint8_t ttl = options && options->Ttl ? options->Ttl : kDefaultTtl;
  auto* reply = static_cast<uint8_t*>(replyBuffer);
  icmpEchoReply e{};
  std::lock_guard<std::mutex> lock(s->mu);
  echoOutcome out =
      exchangeEcho(*s, destination, {static_cast<const uint8_t*>(requestData), requestSize}, ttl, timeoutMs);
  if (!out.answer) {
    e.Status = out.sent ? kIpReqTimedOut : kIpGeneralFailure;
    std::memcpy(reply, &e, sizeof e);
    return 0;
  }
  s->lastRoundTripNs = out.roundTripNs;
  e.Address = out.answer->from;
  e.Status = out.answer->status;
  e.RoundTripTime = static_cast<uint32_t>((out.roundTripNs + 500000) / 1000000);
  // An echo reply's data follows the structure, where Windows puts it too.
  uint8_t* data = reply + sizeof e;
  e.DataSize = static_cast<uint16_t>(std::min<size_t>(out.answer->data.size(), replySize - sizeof e));
  if (e.DataSize > 0) std::memcpy(data, out.answer->data.data(), e.DataSize);
  e.Data = data;
  std::memcpy(reply, &e, sizeof e);
  return 1;
}

int closeHandle(icmpHandle h) {
  icmpSocket* s = socketOf(h);
  if (!s) return 0;
  closeIcmpSocket(s);
  return 1;
}

uint64_t roundTripMicros(icmpHandle h) {
  icmpSocket* s = socketOf(h);
  if (!s) return 0;
  std::lock_guard<std::mutex> lock(s->mu);
  return (s->lastRoundTripNs + 500) / 1000;
}

}  // namespace

const icmpApi& systemIcmp() {
  // Never destroyed: a run may still be probing while the process ends.
  static const icmpApi* api = new icmpApi{createFile, sendEcho, closeHandle, roundTripMicros};
  return *api;
}

std::string icmpOpenFailure() {
  return openFailure;
}
