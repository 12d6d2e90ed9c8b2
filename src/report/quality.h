// Connection grade as the end of the measured path sees it, and the advice that goes with a verdict.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis_record.h"
#include "engine/records.h"

enum class grade { good, fair, poor };
// "GOOD", "FAIR" or "POOR".
std::string gradeText(grade g);
// Good when v <= good, fair when v <= fair, else poor.
grade gradeOf(double v, double good, double fair);
// The grades of the end of the measured path (its last row with replies) for loss, latency and
// jitter, and the overall sentence.
struct qualityGrades {
  size_t row = 0;  // the graded row
  grade loss = grade::good, latency = grade::good, jitter = grade::good;
  std::string overall;
};
// Nothing when no row has replies.
std::optional<qualityGrades> gradeQuality(const std::vector<rowData>& rows);
// Four lines (loss, latency, jitter, overall) without a final line feed, or the no-reply sentence.
std::string qualitySummary(const std::vector<rowData>& rows, const std::string& target);
std::string recommendFor(const verdictKey& key);
