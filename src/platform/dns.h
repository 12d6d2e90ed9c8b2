// TXT and PTR records through the system resolver. No time limit of its own: the caller bounds the wait.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct txtResult {
  std::vector<std::string> texts;  // one text per record, its strings joined, in the resolver's order
  std::string error;               // empty on success
};

txtResult queryTXT(const std::string& name);
// The names a PTR query answers with, as texts in the resolver's presentation form, in its order.
txtResult queryPTR(const std::string& name);

// The servers the system resolver asks, as address texts, for messages about failed lookups.
std::vector<std::string> dnsServers();

}  // namespace platform
