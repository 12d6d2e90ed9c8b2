// TXT and PTR records through the system resolver. No time limit of its own: the caller bounds the wait.
#pragma once

#include <string>
#include <vector>

#include "base/ipaddr.h"

namespace platform {

struct txtResult {
  std::vector<std::string> texts;  // one text per record, its strings joined, in the resolver's order
  std::string error;               // empty on success
};

txtResult queryTXT(const std::string& name);
// The names the system's resolver has for an address (its PTR records), as texts, in its order. A name
// that is no host name may come escaped or not at all.
txtResult addressNames(const ipAddr& a);

// The servers the system resolver asks, as address texts, for messages about failed lookups.
std::vector<std::string> dnsServers();

}  // namespace platform
