// Turning a target text ("host, host2") into targets with their addresses.
#pragma once

#include <set>
#include <string>
#include <vector>

struct tinfo {
  std::string spec;           // the piece as typed, trimmed
  std::set<std::string> ips;  // every IPv4 (or mapped) address it stands for; a literal stands for itself
  std::string primary;        // the address a run probes; empty when nothing resolved
};

// Never fails: an unresolvable piece still yields an entry. Blocks while names are resolved.
std::vector<tinfo> parseTargets(const std::string& text);
