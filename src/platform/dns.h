// TXT records through the system resolver. No time limit of its own: the caller bounds the wait.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct txtResult {
  std::vector<std::string> texts;  // one text per record, its strings joined, in the resolver's order
  std::string error;               // empty on success
};

txtResult queryTXT(const std::string& name);

}  // namespace platform
