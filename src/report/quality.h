// Connection grade as the end of the measured path sees it, and the advice that goes with a verdict.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"

// "GOOD" when v <= good, "FAIR" when v <= fair, else "POOR".
std::string grade(double v, double good, double fair);
// The grades of the end of the measured path (its last row with replies): "GOOD", "FAIR" or "POOR"
// for loss, latency and jitter, and the overall sentence.
struct qualityGrades {
  size_t row = 0;  // the graded row
  std::string loss, latency, jitter, overall;
};
// Nothing when no row has replies.
std::optional<qualityGrades> gradeQuality(const std::vector<rowData>& rows);
// Four lines (loss, latency, jitter, overall) without a final line feed, or the no-reply sentence.
std::string qualitySummary(const std::vector<rowData>& rows, const std::string& target);
// The recommendation for a verdict key; homeKey is the operator's own (homeName in upper case).
std::string recommendFor(const std::string& key, const std::string& homeKey);
