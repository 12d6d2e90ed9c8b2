/*
 * Exercises readReport, which turns the text of a report into a document or into a reason for
 * refusing it. Fixture documents are read as they are, then changed one field at a time to see
 * which are refused and how the reason starts. The refusals cover size, syntax, nesting, number
 * range, the schema, and rules a schema cannot state, such as real dates and onset hops in path
 * order. The last tests fix what must still be accepted and how line breaks in labels are
 * replaced.
 */
#include "collect/report_doc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collect/doc_fixtures.h"

using collecttest::bothDoc;
using collecttest::singleDoc;
using nlohmann::json;

namespace {

// nested(3) is "[[[]]]": arrays inside each other, as many levels as asked for.
std::string nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

}  // namespace

TEST(ReportDoc, ReadsASingleRun) {
  const readResult r = readReport(singleDoc().dump());
  ASSERT_TRUE(r.doc) << r.error;
  const reportDoc& d = *r.doc;
  EXPECT_EQ(d.reporter, "desk-17");
  ASSERT_EQ(d.runs.size(), 1u);
  const reportRun& run = d.runs[0];
  EXPECT_EQ(run.family, "IPv4");
  EXPECT_EQ(run.startUtc, 1797336187);  // 2026-12-15T14:03:07+02:00
  // start keeps the client's local time and its offset, while startUtc is the instant: 14:03:07 at
  // +120 minutes is 12:03:07 UTC.
  EXPECT_EQ(run.start.hour, 14);
  EXPECT_EQ(run.start.offsetMinutes, 120);
  ASSERT_EQ(run.rows.size(), 4u);
  // Hop 2 is the silent one: a hop without an answer has neither an address nor times, so code
  // that uses rows must test for both.
  EXPECT_FALSE(run.rows[1].addr.has_value());
  EXPECT_FALSE(run.rows[1].hasR);
  EXPECT_EQ(run.rows[2].owner, "TRANSITCO-ISP Example Access ISP (AS64496)");
  EXPECT_DOUBLE_EQ(run.rows[2].avg, 12.25);
  std::vector<std::string> asns;
  for (const rowData& r : run.rows) asns.push_back(r.asn);
  EXPECT_EQ(asns, (std::vector<std::string>{"", "", "64496", "64511"}));
  EXPECT_EQ(run.verdictKey, "ISP");
  EXPECT_TRUE(d.comparison.empty());
}

// A family that could not be measured leaves no run, and a document with none at all is still
// valid. Code that takes runs[0] has to check for that first; the comparison is there in all three
// cases.
TEST(ReportDoc, ReadsTheMeasuredRunsOfBothFamilies) {
  struct {
    const char* name;
    bool v4, v6;
    std::vector<std::string> families;
  } cases[] = {
      {"both measured", true, true, {"IPv4", "IPv6"}},
      {"IPv6 could not be measured", true, false, {"IPv4"}},
      {"neither could", false, false, {}},
  };
  for (const auto& c : cases) {
    const readResult r = readReport(bothDoc(c.v4, c.v6).dump());
    ASSERT_TRUE(r.doc) << c.name << ": " << r.error;
    std::vector<std::string> families;
    for (const auto& run : r.doc->runs) families.push_back(run.family);
    EXPECT_EQ(families, c.families) << c.name;
    EXPECT_EQ(r.doc->comparison, "SAME_NETWORK — Both families have the problem in the same network.") << c.name;
  }
}

TEST(ReportDoc, RefusesWithAReasonOnOneLine) {
  // Indexing by JSON pointer creates a member that is missing, so the same helper changes
  // "/hops/0/hop" and adds "/colour" or "/lossOnset".
  auto with = [](const char* pointer, json value) {
    json d = singleDoc();
    d[json::json_pointer(pointer)] = std::move(value);
    return d.dump();
  };
  auto without = [](const char* pointer) {
    json d = singleDoc();
    const json::json_pointer p(pointer);
    // erase works on the object that holds the member, hence the parent pointer; for "/id" that is
    // the whole document.
    d[p.parent_pointer()].erase(p.back());
    return d.dump();
  };
  // A number as written, beyond what the JSON library can hold.
  auto withNumber = [with](const char* pointer, const std::string& digits) {
    // A json value cannot carry 1e400, so a string marks the place and its 8 characters, quotes
    // included, are replaced in the finished text.
    std::string body = with(pointer, "NUMBER");
    return body.replace(body.find("\"NUMBER\""), 8, digits);
  };
  json deep = bothDoc(true, true);
  // trace already lies two levels down, in the document and in comparison, so these arrays end two
  // levels past the limit. The accepting test below subtracts those two and lands exactly on it.
  deep["comparison"]["trace"] = json::parse(nested(kMaxReportDepth));
  struct {
    const char* name;
    std::string body;
    std::string want;  // the start of the reason
  } cases[] = {
      {"not JSON", "{\"id\": ", "the body is not JSON (at byte 8)"},
      {"a bare value", "42", "schema: "},
      {"nested past the limit", deep.dump(), "the body is nested deeper than 64 levels"},
      {"no id", without("/id"), "schema: "},
      {"an id that is no UUID v4", with("/id", "5f0c6a2e-7d1b-3c4a-9e8f-0a1b2c3d4e5f"), "schema: "},
      {"a hop number of 1.5", with("/hops/0/hop", 1.5), "schema: "},
      {"a hop at TTL 256", with("/hops/0/hop", 256), "schema: "},
      {"loss over 100 %", with("/hops/0/loss", 100.5), "schema: "},
      {"an AS number with letters", with("/hops/2/asn", "AS64496"), "schema: "},
      {"a field the schema does not name", with("/colour", "red"), "schema: "},
      {"February the 30th", with("/start", "2026-02-30T10:00:00+00:00"), "start is not a real date and time"},
      {"an hour of 24", with("/start", "2026-12-15T24:00:00+00:00"), "start is not a real date and time"},
      {"too large", std::string(kMaxReportBytes + 1, ' '), "the document is larger than 256 KiB"},
      {"an onset at hop 0", with("/lossOnset", {{"hop", 0}, {"cleanHop", nullptr}, {"lastHop", 4}}), "schema: "},
      {"an onset without its end", with("/lossOnset", {{"hop", 3}, {"cleanHop", 1}}), "schema: "},
      {"an onset at a hop the run does not have", with("/lossOnset", {{"hop", 9}, {"cleanHop", 1}, {"lastHop", 9}}),
       "lossOnset names hops that are not the run's, in path order"},
      {"a clean hop after the onset", with("/lossOnset", {{"hop", 3}, {"cleanHop", 4}, {"lastHop", 4}}),
       "lossOnset names hops that are not the run's, in path order"},
      {"an end before the onset", with("/lossOnset", {{"hop", 3}, {"cleanHop", 1}, {"lastHop", 1}}),
       "lossOnset names hops that are not the run's, in path order"},
      {"a count of 1e400", withNumber("/hops/0/sent", "1e400"), "the body holds a number out of range"},
      {"a loss of -1e400", withNumber("/hops/0/loss", "-1e400"), "the body holds a number out of range"},
      {"a count of 100 000 digits", withNumber("/hops/0/sent", std::string(100000, '9')),
       "the body holds a number out of range"},
  };
  for (const auto& c : cases) {
    const readResult r = readReport(c.body);
    EXPECT_FALSE(r.doc) << c.name;
    // rfind from position 0 can match only at the very start, so this compares the beginning of
    // the reason and leaves the schema's own wording open.
    EXPECT_EQ(r.error.rfind(c.want, 0), 0u) << c.name << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
  }
}

TEST(ReportDoc, TakesWhatTheSchemaAdmits) {
  json deep = bothDoc(true, true);
  deep["comparison"]["trace"] = json::parse(nested(kMaxReportDepth - 2));
  // A whole number counts as an integer however it is written, so 1.0 passes where 1.5 is refused.
  // 1e30 is more than 64 bits hold, and the document must still be read.
  json integral = singleDoc();
  integral["hops"][0]["hop"] = 1.0;
  integral["hops"][0]["sent"] = 1e30;
  json longVersion = singleDoc();
  // A string of this length overflows the stack of a recursive regular-expression matcher.
  longVersion["version"] = "1." + std::string(200000, '7');
  // The first element has to spell out std::pair: the loop takes its element type from it, and the
  // braced ones are converted to that.
  for (const auto& [name, doc] : {std::pair{"nested within the limit", deep},
                                  {"3.0 is an integer", integral},
                                  {"a version of 200 000 digits", longVersion}}) {
    const readResult r = readReport(doc.dump());
    EXPECT_TRUE(r.doc) << name << ": " << r.error;
  }
}

// Each line break in a label becomes one space, so "\r\n" leaves two. The loss explanation keeps
// its "\n", which separates paragraphs, and loses just the U+2028. Markup passes through
// unchanged, so a page that shows a label has to escape it itself.
TEST(ReportDoc, LabelsStayOnOneLine) {
  json d = singleDoc();
  d["hops"][2]["owner"] = "<script>alert(1)</script>\u2028EVIL\nNET";
  d["reporter"] = "desk\r\n17";
  d["lossExplanation"] = "Hop 3: 30.0% loss.\u2028Still hop 3.\n\nHop 4: 30.0% loss.";
  const readResult r = readReport(d.dump());
  ASSERT_TRUE(r.doc) << r.error;
  EXPECT_EQ(r.doc->runs[0].rows[2].owner, "<script>alert(1)</script> EVIL NET");
  EXPECT_EQ(r.doc->reporter, "desk  17");
  EXPECT_EQ(r.doc->runs[0].lossExplanation, "Hop 3: 30.0% loss. Still hop 3.\n\nHop 4: 30.0% loss.");
}
