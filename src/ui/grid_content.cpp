/*
 * Flattens the sections into grid lines and maps a line number back to its hop. Both count a
 * heading row only where the family is non-empty, so they must change together.
 */
#include "ui/grid_content.h"

std::vector<gridLine> gridLines(const std::vector<gridSection>& sections) {
  std::vector<gridLine> lines;
  for (const auto& s : sections) {
    if (!s.family.empty()) lines.push_back({&s, nullptr});
    for (const auto& r : s.rows) lines.push_back({&s, &r});
  }
  return lines;
}

std::optional<gridHop> hopAtLine(const std::vector<gridSection>& sections, size_t line) {
  for (size_t i = 0; i < sections.size(); i++) {
    const gridSection& s = sections[i];
    if (!s.family.empty()) {
      if (line == 0) return std::nullopt;
      line--;
    }
    if (line < s.rows.size()) return gridHop{i, static_cast<int>(line) + 1};
    line -= s.rows.size();
  }
  return std::nullopt;
}
