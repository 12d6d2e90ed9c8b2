// A finished run as one JSON document, for scripts: the target, when and how long it ran, every hop's
// statistics and owner, the verdict, the quality grades, the loss explanations and the advice.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/wall_time.h"
#include "engine/analysis_record.h"
#include "engine/records.h"
#include "report/comparison.h"

// A JSON string literal: quotes, backslashes and control characters escaped; bytes that are not
// UTF-8 become U+FFFD, so the document always parses.
std::string jsonString(std::string_view s);

// "2026-12-15T14:03:07+02:00"
std::string isoTime(const wallTime& t);

// What a report document says of itself: an id made when the run ended (a random UUID, so a report
// sent twice is known as one), the program and its version, and who reported.
struct reportEnvelope {
  std::string id;
  std::string program;
  std::string version;
  std::string reporter;
};
// A random UUID (version 4) in its usual text form, from the system's secure source; empty when it
// has none to give.
std::string newReportId();

// Ends in a line feed. Times of a hop without replies are null.
std::string runJson(const analysisResult& analysis, const wallTime& start, std::chrono::nanoseconds ranFor,
                    const reportEnvelope& envelope);

// One family's run of a run of both: none when the family could not be measured.
struct familyRunText {
  const analysisResult* analysis = nullptr;
  wallTime start;
  std::chrono::nanoseconds ranFor{0};
};
// A run of both families as one document: the target, when and how long, each family's run as runJson
// writes it (null for one not measured) and the comparison. Ends in a line feed.
std::string bothJson(const std::string& target, const familyRunText& v4, const familyRunText& v6,
                     const familyComparison& c, const wallTime& start, std::chrono::nanoseconds ranFor,
                     const reportEnvelope& envelope);
