// The edge of the Windows prober, for its tests: what IcmpSendEcho's and Icmp6SendEcho2's results
// say in the probe's terms.
#pragma once

#include "platform/icmp.h"

// `replies` is IcmpSendEcho's return value, `buffer` its reply buffer (the first ICMP_ECHO_REPLY is
// read when replies > 0), `lastError` the thread's last error right after the call.
echoResult echoResultOf(unsigned long replies, const void* buffer, unsigned long lastError);
// The same for Icmp6SendEcho2, whose buffer holds ICMPV6_ECHO_REPLY entries.
echoResult echo6ResultOf(unsigned long replies, const void* buffer, unsigned long lastError);
