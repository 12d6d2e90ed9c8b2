// The texts of a run of both families: each family's part under a heading of its own, then the
// comparison; the single-family texts inside them are those of any run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/comparison.h"
#include "report/run_json.h"

// "IPv4 — 192.0.2.20"; the family alone where its address is not known.
std::string familyHeading(bool v6, const std::optional<ipAddr>& address);
// What stands for a family that could not be measured.
inline constexpr const char* kNotMeasured = "Could not be measured on this computer.";
// "IPv4 AND IPv6 COMPARED"
inline constexpr const char* kComparedHeading = "IPv4 AND IPv6 COMPARED";

// Each family's heading, then its text (`part` of its run, or kNotMeasured), a blank line after each,
// then the comparison under its heading. Line feeds throughout.
std::string bothText(const familyRunText& v4, const familyRunText& v6, const familyComparison& c,
                     const std::function<std::string(const familyRunText&)>& part);
// The assessment of a run of both: each family's assessment, then the comparison.
std::string buildBothAssessText(const familyRunText& v4, const familyRunText& v6, const familyComparison& c);
// Five messages: the summary with both verdicts and the comparison's, both tables, both loss analyses,
// both qualities and recommendations, then the comparison in full. `elapsed` as for buildMessages.
std::vector<std::string> buildBothMessages(const familyRunText& v4, const familyRunText& v6, const familyComparison& c,
                                           const std::string& target, const std::string& hostName,
                                           const wallTime& start, std::chrono::nanoseconds elapsed,
                                           const std::string& site);
