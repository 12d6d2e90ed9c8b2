// The JSON API's answers: the same data the page shows, times in UTC (ISO 8601).
#pragma once

#include <string>
#include <vector>

#include "collect/run_text.h"
#include "collect/store.h"

std::string onsetsJson(const std::vector<onsetRow>& rows, timeWindow w);
std::string runsJson(const std::vector<runRow>& runs);
std::string hourlyJson(const hourlyCounts& counts, timeWindow w);
// One run with the document it came from.
std::string runJsonOf(const storedRun& page);
// {"error": "..."}
std::string errorJson(const std::string& message);
