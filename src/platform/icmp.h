// The ICMP functions of iphlpapi.dll, as a table: on Windows the system's own (resolved by name on
// first use), on Linux the same calls over an ICMP socket, and in tests a scripted path. Address
// values hold the octets in network order in memory: 8.8.4.4 has bytes 8, 8, 4, 4.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// IP_OPTION_INFORMATION.
struct ipOptionInformation {
  uint8_t Ttl = 0;
  uint8_t Tos = 0;
  uint8_t Flags = 0;
  uint8_t OptionsSize = 0;
  uint8_t* OptionsData = nullptr;
};

// ICMP_ECHO_REPLY (64-bit layout); the probe reads Address, Status and RoundTripTime only.
struct icmpEchoReply {
  uint32_t Address;
  uint32_t Status;
  uint32_t RoundTripTime;
  uint16_t DataSize;
  uint16_t Reserved;
  void* Data;
  ipOptionInformation Options;
};

using icmpHandle = void*;
inline const icmpHandle kInvalidIcmpHandle = reinterpret_cast<icmpHandle>(~uintptr_t(0));

// The three iphlpapi functions the run needs. The run takes them as a table so a test can hand it
// a scripted path instead of the system.
struct icmpApi {
  std::function<icmpHandle()> IcmpCreateFile;
  std::function<uint32_t(icmpHandle, uint32_t destination, void* requestData, uint16_t requestSize,
                         ipOptionInformation* requestOptions, void* replyBuffer, uint32_t replySize,
                         uint32_t timeoutMs)>
      IcmpSendEcho;
  std::function<int(icmpHandle)> IcmpCloseHandle;
  // Optional, where the system measures finer than RoundTripTime's whole milliseconds: the round
  // trip of the last reply IcmpSendEcho stored for the handle, in microseconds.
  std::function<uint64_t(icmpHandle)> RoundTripMicros;
};

// The system's functions: on Windows resolved by name from iphlpapi.dll on first use (where they
// cannot be had, IcmpCreateFile answers with an invalid handle); on Linux the same calls over an
// ICMP socket.
const icmpApi& systemIcmp();
// Why the calling thread's last IcmpCreateFile from systemIcmp() failed, saying what to change;
// empty when it succeeded. Per thread, like the system's own last-error value.
std::string icmpOpenFailure();

// IP_* status values of the replies.
inline constexpr uint32_t kIpSuccess = 0;
inline constexpr uint32_t kIpDestNetUnreachable = 11002;
inline constexpr uint32_t kIpDestHostUnreachable = 11003;
inline constexpr uint32_t kIpDestProtUnreachable = 11004;
inline constexpr uint32_t kIpDestPortUnreachable = 11005;
inline constexpr uint32_t kIpPacketTooBig = 11009;
inline constexpr uint32_t kIpReqTimedOut = 11010;
inline constexpr uint32_t kIpBadRoute = 11012;
inline constexpr uint32_t kIpTtlExpiredTransit = 11013;
inline constexpr uint32_t kIpTtlExpiredReassembly = 11014;
inline constexpr uint32_t kIpParamProblem = 11015;
inline constexpr uint32_t kIpSourceQuench = 11016;
inline constexpr uint32_t kIpGeneralFailure = 11050;
