// The one status line the command keeps rewriting on a terminal while it runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "engine/records.h"

// "1m5s / 5m0s   hop 1: 65 sent   worst: hop 3 203.0.113.1 20.0% loss, avg 12 ms"
std::string cliStatusLine(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds duration,
                          const std::vector<rowData>& rows);

// Rewrites a terminal line: back to its start, the new text, spaces over what is left of the old.
class statusLine {
 public:
  // What to write to replace the shown line with `text`.
  std::string replaceWith(const std::string& text);
  // What to write to leave an empty line, ready for other output (nothing when none is shown).
  std::string clear();

 private:
  size_t shownWidth_ = 0;
};
