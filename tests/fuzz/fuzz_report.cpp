// A report as the collector reads it from a POST body: whatever the bytes, no crash and no hang; a
// document it takes yields records whose labels hold no character that breaks or turns a line, an onset
// the program decided that lies among the run's hops, and each of its runs lays out again as a hop table
// of one line per hop and an assessment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "collect/report_doc.h"
#include "collect/report_record.h"
#include "collect/run_text.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool oneLine(const std::string& s) {
  return text::printable(s) == s;
}

size_t lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const readResult r = readReport(body);
  require(r.doc.has_value() != !r.error.empty());
  require(r.error.find('\n') == std::string::npos);
  if (!r.doc) return 0;
  const reportRecord rec = recordOf(*r.doc, body);
  require(oneLine(rec.reporter));
  for (const auto& run : rec.runs) {
    require(oneLine(run.target) && oneLine(run.verdict));
    require(run.onset.has_value() == (run.state == runState::lossy));
    if (run.onset) require(oneLine(run.onset->owner) && oneLine(run.onset->network) && oneLine(run.onset->address));
  }
  for (const auto& run : r.doc->runs) {
    // The program's onset, once read, is rows of the run in path order.
    if (run.lossOnset && run.lossOnset->at >= 0) {
      require(static_cast<size_t>(run.lossOnset->at) < run.rows.size());
      require(run.lossOnset->cleanBefore < run.lossOnset->at);
    }
    const auto texts = runTextsOf(body, run.family);
    require(texts.has_value());
    require(lines(texts->table) == run.rows.size() + 1);
    require(text::startsWith(texts->assessment, "VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n"));
  }
  return 0;
}
