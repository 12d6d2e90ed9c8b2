// A report document as the programs post it (doc/velqor-diag.schema.json), read into plain records:
// parsed, checked against the schema, then each family's run with its hops as the hop table shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/wall_time.h"
#include "engine/records.h"
#include "report/analysis.h"

struct reportRun {
  std::string family;  // "IPv4" or "IPv6"
  std::string target;
  wallTime start;                 // as the reporter's clock showed it
  int64_t startUtc = 0;           // the same moment in seconds since 1970-01-01 UTC
  std::string duration;           // "4m12s"
  std::vector<rowData> rows;      // the hops as the tables show them
  // Where the program decided the loss begins, as positions in rows (at -1: no loss reaches the end);
  // none when the document is an older program's, which did not say.
  std::optional<lossOnsetHops> lossOnset;
  std::string verdictKey;
  std::string verdictText;
  std::string lossExplanation;
  std::string recommendation;
};

struct reportDoc {
  std::string id;
  std::string program;
  std::string version;
  std::string reporter;
  std::string target;
  // The single run, or the measured ones of a run of both families (IPv4 first).
  std::vector<reportRun> runs;
  std::string comparison;  // both families judged against each other; empty for a single run
};

struct readResult {
  std::optional<reportDoc> doc;
  std::string error;  // one line; empty when doc is set
};

// The largest body read at all, and the deepest nesting parsed (the schema's own is six).
inline constexpr size_t kMaxReportBytes = 256 * 1024;
inline constexpr int kMaxReportDepth = 64;

// Outside text in the records is made printable: labels on one line (every hidden character a
// space), the multi-line texts keep their line feeds only.
readResult readReport(std::string_view body);
