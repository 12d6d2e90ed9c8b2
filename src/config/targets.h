// Turning a target text ("host, host2") into targets with their addresses.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ipaddr.h"

struct tinfo {
  std::string spec;                // the piece as typed, trimmed; an IPv6 literal in its short form
  std::set<ipAddr> ips;            // every address of the primary's family it stands for; a literal itself
  std::optional<ipAddr> primary;   // the address a run probes (with its interface where it is link-local)
  // Why the piece cannot be probed, when it names only addresses no probe can go to; then no primary.
  std::string refusal;
};

// Which addresses a target may be probed at.
enum class addressChoice {
  preferV4,  // the first IPv4 address in the resolver's order; IPv6 only for a name without IPv4
  v4Only,
  v6Only,
  both,  // a run of each family at once (where the host has both); one entry alone is taken as preferV4
};

// The entry's addresses. Never fails: a name that does not resolve, or without an address of the chosen
// family, still yields an entry, without a primary. Blocks while a name is resolved.
tinfo parseTarget(const std::string& entry, addressChoice choice = addressChoice::preferV4);
// The pieces of a comma-separated target text, each trimmed; empty pieces are left out.
std::vector<std::string> targetEntries(const std::string& text);
// Every entry of the text, parsed.
std::vector<tinfo> parseTargets(const std::string& text, addressChoice choice = addressChoice::preferV4);
// Whether the entry is a name to look up, not an address literal.
bool needsLookup(const std::string& entry);
// The addresses a resolver gave for a name (its order), chosen as above: the entry's ips and primary.
// Addresses no probe can go to are passed over; when nothing else is left, the entry says why.
void chooseAddresses(tinfo& t, const std::vector<std::string>& resolved, addressChoice choice);
// Why no probe can go to this address, or nothing when one can: unspecified, multicast and broadcast
// addresses, and a link-local IPv6 address without the interface it is on.
std::optional<std::string> unprobeable(const ipAddr& a);
