#include "engine/probe.h"

#include <chrono>
#include <cmath>

bool isHopReply(const echoResult& r) {
  return r.kind == echoKind::echoReply || (r.kind == echoKind::timeExceeded && r.code == 0);
}

probeResult probeHop(echoProber& prober, const ipAddr& destination, int ttl, uint32_t timeoutMs) {
  const echoResult r = prober.echo(destination, ttl, std::chrono::milliseconds(timeoutMs));
  probeResult p;
  if (r.from && !ipaddr::isUnspecified(*r.from)) p.addr = r.from;
  p.answered = r.kind != echoKind::noAnswer && r.kind != echoKind::sendFailed;
  p.shortQuote = r.shortQuote;
  // Any other answer keeps only who sent it, so that the destination's own refusal still ends a sweep.
  p.success = isHopReply(r);
  if (!p.success) return p;
  p.rttPreciseMs = std::chrono::duration<double, std::milli>(r.rtt).count();
  p.rttMs = static_cast<uint32_t>(std::lround(p.rttPreciseMs));
  return p;
}
