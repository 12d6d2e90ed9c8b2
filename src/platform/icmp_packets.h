// ICMP echo packets as bytes: the request we send, and what the answers that come back say about
// it. Pure functions over byte views, so they are tested with hand-made packets on any system; a
// malformed or foreign packet gives an empty optional, never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/ipaddr.h"
#include "platform/icmp.h"

// Which echo request an answer must be about.
struct echoKey {
  uint16_t id = 0;
  uint16_t seq = 0;
  ipAddr destination;
  // The request's data. It begins with a random value (kGuardSize bytes), so an echo reply that echoes
  // it exactly, or an error that quotes it, comes from a node that saw the request, not from a
  // stranger who guessed the id and sequence.
  std::span<const uint8_t> data;
};

// The random value at the start of every request's data.
inline constexpr size_t kGuardSize = 8;
// Behind it, two bytes that keep the request's checksum the same for every request of a run.
inline constexpr size_t kFlowFixAt = kGuardSize;

// Sets the two bytes at kFlowFixAt of an echo request's data so that the one's complement sum of the
// request (type and code, a zero checksum, identifier, sequence and data) comes to `sum` (1 to 0xFFFE),
// whatever the sequence and the random value: every request then carries one checksum (for ICMPv6, whose
// checksum also covers the addresses, one per destination). Load balancers that hash the ICMP header
// (type, code, checksum) then send all the probes of a run down one path, as they would one flow.
void holdChecksum(std::span<uint8_t> data, bool v6, uint16_t id, uint16_t seq, uint16_t sum);

// An answer to our echo request: an echo reply or an ICMP error about it.
struct echoAnswer {
  echoKind kind = echoKind::echoReply;
  uint8_t code = 0;
  ipAddr from;  // the node that answered
  // An IPv4 error quoting only the first 8 bytes of the request (all RFC 792 asks of a router): too
  // few to hold the random value, so it is taken on the id and sequence alone.
  bool shortQuote = false;
};

// What an ICMP error message of this type and code says about a request; empty for types that say
// nothing about one. ICMPv6 numbers its messages otherwise.
std::optional<echoAnswer> icmpErrorKind(uint8_t type, uint8_t code);
std::optional<echoAnswer> icmp6ErrorKind(uint8_t type, uint8_t code);

// An echo request for the key's destination: type 8 with its checksum for IPv4; type 128 for IPv6,
// whose checksum covers the addresses and is the kernel's to fill in. Id and sequence in network
// order, then the data.
std::vector<uint8_t> echoRequest(const echoKey& key);

// A packet from a raw ICMP socket: the IPv4 header, then the ICMP message. An echo reply matches when
// it comes from our destination and echoes our id, sequence and data; an error, when the request it
// quotes went to our destination with our id and sequence and carries our data as far as it is
// quoted, the random value included (an IPv4 quote too short to hold it is taken, as a short quote).
std::optional<echoAnswer> parseRawAnswer(std::span<const uint8_t> packet, const echoKey& key);

// A message from a raw ICMPv6 socket, which hands over the ICMPv6 message without the IPv6 header,
// sent by `from`. It matches as on an IPv4 raw socket; an error quotes the request's IPv6 header, and
// must quote the random value (ICMPv6 quotes the whole request).
std::optional<echoAnswer> parseRaw6Answer(std::span<const uint8_t> message, const ipAddr& from, const echoKey& key);

// A message from a datagram ("ping") socket's receive queue: the ICMP message without an IP
// header, sent by `from`. The kernel hands only echo replies there; they match as on a raw socket.
std::optional<echoAnswer> parseDatagramAnswer(std::span<const uint8_t> message, const ipAddr& from, const echoKey& key);

// Linux's extended error record of IP_RECVERR and IPV6_RECVERR (struct sock_extended_err followed by
// the offender's struct sockaddr_in or sockaddr_in6): the offsets parseQueuedError reads, checked
// against the system's own structures where the socket code is built.
namespace errRecord {
inline constexpr size_t kOrigin = 4;
inline constexpr size_t kType = 5;
inline constexpr size_t kCode = 6;
inline constexpr size_t kOffender = 16;  // the family (host order) at +0
inline constexpr size_t kAddress4 = 4;   // sockaddr_in's address, from the offender
inline constexpr size_t kAddress6 = 8;   // sockaddr_in6's
inline constexpr size_t kSize = kOffender + 8;
inline constexpr size_t kSize6 = kOffender + 28;
inline constexpr uint8_t kOriginIcmp = 2;    // SO_EE_ORIGIN_ICMP
inline constexpr uint8_t kOriginIcmp6 = 3;   // SO_EE_ORIGIN_ICMP6
inline constexpr uint16_t kFamilyInet = 2;   // AF_INET
inline constexpr uint16_t kFamilyInet6 = 10;  // AF_INET6 on Linux
}  // namespace errRecord

// An entry of a datagram socket's error queue: the extended error record, the data read with it
// (the ICMP header of the request it is about, as the router quoted it) and the address that request
// went to.
std::optional<echoAnswer> parseQueuedError(std::span<const uint8_t> record, std::span<const uint8_t> quoted,
                                           const ipAddr& sentTo, const echoKey& key);
