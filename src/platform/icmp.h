// One ICMP echo request at a chosen TTL, in ICMP's own terms. Each system's prober translates its
// own facility at its edge (icmp_win.cpp: iphlpapi; icmp_posix.cpp: an ICMP socket); the run takes
// an opener, so a test can hand it a scripted path instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/ipaddr.h"

// What came back for one echo request.
enum class echoKind : uint8_t {
  echoReply,     // the probed address echoed the request
  timeExceeded,  // a node on the path: the TTL ran out in transit (code 0) or reassembly timed out (1)
  unreachable,   // destination unreachable, with its code
  otherError,    // another answer about the request: parameter problem, source quench, a status the
                 // system gives without an ICMP reason
  noAnswer,      // nothing about it within the time limit
  sendFailed,    // the request could not be sent
};

struct echoResult {
  echoKind kind = echoKind::noAnswer;
  std::optional<ipAddr> from = {};  // the node that answered; none for noAnswer and sendFailed
  uint8_t code = 0;                 // the ICMP code of a time-exceeded or unreachable answer
  std::chrono::nanoseconds rtt{0};  // as precisely as the system measures it
  // An IPv4 error that quoted too little of the request to show the random value it carried, taken on
  // the request's id and sequence alone; where the system matches answers itself, never.
  bool shortQuote = false;
};

// Every request carries this much data (the ICMP payload).
inline constexpr size_t kEchoDataSize = 32;

// An open prober. One caller at a time; destroying it closes what the system opened.
class echoProber {
 public:
  virtual ~echoProber() = default;
  // Sends one echo request to the destination with the given TTL and blocks until the answer about
  // it arrives or the time limit has passed.
  virtual echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) = 0;
};

struct openedProber {
  std::unique_ptr<echoProber> prober;  // null when the system allows no probes
  std::string failure;                 // then: why, and what to change
};

// Opens a prober for the destination's family.
using proberOpener = std::function<openedProber(const ipAddr& destination)>;

// The system's own prober: iphlpapi on Windows (resolved by name on first use), an ICMP socket on
// Linux.
openedProber openSystemProber(const ipAddr& destination);
