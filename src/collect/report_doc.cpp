#include "collect/report_doc.h"

#include "base/ipaddr.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "collect/schema_check.h"
#include "collect/time_text.h"

namespace {

using nlohmann::json;

struct tooDeep {};

int digitsAt(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; i++) v = v * 10 + (s[i] - '0');
  return v;
}

// "2026-12-15T14:03:07+02:00", whose shape the schema has checked; nothing when it is no real moment.
std::optional<std::pair<wallTime, int64_t>> readStart(std::string_view s) {
  const auto utc = parseTime(s);
  if (!utc) return std::nullopt;
  wallTime t;
  t.year = digitsAt(s, 0, 4);
  t.month = digitsAt(s, 5, 2);
  t.day = digitsAt(s, 8, 2);
  t.hour = digitsAt(s, 11, 2);
  t.minute = digitsAt(s, 14, 2);
  t.second = digitsAt(s, 17, 2);
  t.offsetMinutes = (s[19] == '-' ? -1 : 1) * (digitsAt(s, 20, 2) * 60 + digitsAt(s, 23, 2));
  return std::make_pair(t, *utc);
}

// A count as a whole number, held inside 64 bits whatever the document wrote (the schema admits 1e30).
int64_t whole(const json& v) {
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_integer()) return v.get<int64_t>();
  const double d = v.get<double>();
  if (std::isnan(d)) return 0;
  return d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
}

double number(const json& v) {
  return v.is_number() ? v.get<double>() : 0;
}

std::string label(const json& v) {
  return v.is_string() ? text::printable(v.get<std::string>()) : std::string();
}

// Line feeds stay (the loss analysis has a paragraph per hop); every other hidden character goes.
std::string lines(const json& v) {
  std::string out;
  for (const auto& line : text::split(v.get<std::string>(), '\n'))
    out += (out.empty() ? "" : "\n") + text::printable(line);
  return out;
}

rowData rowOf(const json& h) {
  rowData r;
  r.nr = whole(h.at("hop"));
  if (h.at("address").is_string()) r.addr = ipaddr::parse(h.at("address").get<std::string>());
  r.owner = label(h.at("owner"));
  const auto asn = h.find("asn");
  if (asn != h.end() && asn->is_string()) r.asn = asn->get<std::string>();
  r.sent = whole(h.at("sent"));
  r.recv = whole(h.at("received"));
  r.loss = number(h.at("loss"));
  r.hasR = r.recv > 0;
  if (r.hasR) {
    r.best = number(h.at("best"));
    r.avg = number(h.at("average"));
    r.worst = number(h.at("worst"));
    r.last = number(h.at("last"));
    r.jit = number(h.at("jitter"));
  }
  return r;
}

// The position of the first row of hop `nr`, or -1.
int rowOfHop(const std::vector<rowData>& rows, int64_t nr) {
  for (size_t i = 0; i < rows.size(); i++)
    if (rows[i].nr == nr) return static_cast<int>(i);
  return -1;
}

// The program's "lossOnset" as positions in the rows; they must be the run's own hops, in path order.
std::optional<lossOnsetHops> onsetOf(const json& v, const std::vector<rowData>& rows) {
  if (v.is_null()) return lossOnsetHops{};
  lossOnsetHops o;
  o.at = rowOfHop(rows, whole(v.at("hop")));
  const json& clean = v.at("cleanHop");
  o.cleanBefore = clean.is_null() ? -1 : rowOfHop(rows, whole(clean));
  const int last = rowOfHop(rows, whole(v.at("lastHop")));
  if (o.at < 0 || last < o.at || (!clean.is_null() && (o.cleanBefore < 0 || o.cleanBefore >= o.at)))
    return std::nullopt;
  return o;
}

std::optional<reportRun> runOf(const json& v, std::string& error) {
  reportRun run;
  run.family = v.at("family").get<std::string>();
  run.target = label(v.at("target"));
  const auto start = readStart(v.at("start").get<std::string>());
  if (!start) {
    error = "start is not a real date and time";
    return std::nullopt;
  }
  run.start = start->first;
  run.startUtc = start->second;
  run.duration = v.at("duration").get<std::string>();
  for (const auto& h : v.at("hops")) run.rows.push_back(rowOf(h));
  if (const auto onset = v.find("lossOnset"); onset != v.end()) {
    run.lossOnset = onsetOf(*onset, run.rows);
    if (!run.lossOnset) {
      error = "lossOnset names hops that are not the run's, in path order";
      return std::nullopt;
    }
  }
  const auto& verdict = v.at("verdict");
  run.verdictKey = label(verdict.at("key"));
  run.verdictText = label(verdict.at("text"));
  run.lossExplanation = lines(v.at("lossExplanation"));
  run.recommendation = lines(v.at("recommendation"));
  return run;
}

readResult fromDocument(const json& doc) {
  reportDoc d;
  d.id = doc.at("id").get<std::string>();
  d.program = doc.at("program").get<std::string>();
  d.version = doc.at("version").get<std::string>();
  d.reporter = label(doc.at("reporter"));
  d.target = label(doc.at("target"));
  std::string error;
  const bool both = doc.contains("comparison");
  for (const char* key : {"ipv4", "ipv6"}) {
    const json& v = both ? doc.at(key) : doc;
    if (v.is_null()) continue;
    auto run = runOf(v, error);
    if (!run) return {std::nullopt, error};
    d.runs.push_back(std::move(*run));
    if (!both) break;
  }
  if (both) d.comparison = lines(doc.at("comparison").at("text"));
  return {std::move(d), {}};
}

}  // namespace

readResult readReport(std::string_view body) {
  if (body.size() > kMaxReportBytes) return {std::nullopt, "the document is larger than 256 KiB"};
  json doc;
  try {
    doc = json::parse(body, [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxReportDepth) throw tooDeep{};
      return true;
    });
  } catch (const json::parse_error& e) {
    // The parser's own message quotes the input; the position is enough.
    return {std::nullopt, "the body is not JSON (at byte " + std::to_string(e.byte) + ")"};
  } catch (const tooDeep&) {
    return {std::nullopt, "the body is nested deeper than " + std::to_string(kMaxReportDepth) + " levels"};
  } catch (const json::out_of_range&) {
    // A number no double holds (1e400, an integer of a hundred thousand digits).
    return {std::nullopt, "the body holds a number out of range"};
  }
  if (std::string problem = schemaProblem(doc); !problem.empty()) return {std::nullopt, "schema: " + problem};
  try {
    return fromDocument(doc);
  } catch (const json::exception&) {
    // The schema has admitted the document, so this is a field the reader expects and the schema does not.
    return {std::nullopt, "the document's fields are not as expected"};
  }
}
