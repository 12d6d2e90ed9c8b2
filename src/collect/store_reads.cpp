// The store's reads: the onset table and the chart's counts (from the rollups), the runs and one run
// with its document.
#include <map>

#include "base/text.h"
#include "collect/store.h"
#include "collect/store_rollup.h"

namespace {

// runOf reads these columns by position, 0 (r.id) to 17 (r.onset_from), so the two must change
// together. The LEFT JOIN keeps runs that have no onset.
constexpr char kRunColumns[] =
    "SELECT r.id, r.report_id, p.name, r.target, r.family, r.verdict, r.state, r.started, r.onset_hop, "
    "r.onset_address, r.onset_asn, r.onset_owner, r.onset_loss, o.network, o.link_from, o.link_to, o.own, "
    "r.onset_from "
    "FROM runs r JOIN reporters p ON p.id = r.reporter_id LEFT JOIN onsets o ON o.id = r.onset_id ";

runRow runOf(const sqlRow& row) {
  runRow r;
  r.id = sqlInt(row[0]);
  r.reportId = sqlText(row[1]);
  r.reporter = sqlText(row[2]);
  r.target = sqlText(row[3]);
  r.family = sqlText(row[4]);
  r.verdict = sqlText(row[5]);
  r.state = sqlText(row[6]);
  r.started = sqlInt(row[7]);
  // insertReport leaves the hop NULL exactly when a run has no onset, so this one column decides
  // for all the onset fields.
  if (!sqlNull(row[8])) {
    onsetRecord o;
    o.hop = sqlInt(row[8]);
    o.address = sqlText(row[9]);
    o.asn = sqlText(row[10]);
    o.owner = sqlText(row[11]);
    o.loss = sqlDouble(row[12]);
    o.network = sqlText(row[13]);
    o.linkFrom = sqlText(row[14]);
    o.linkTo = sqlText(row[15]);
    o.own = sqlInt(row[16]) != 0;
    o.cleanAddress = sqlText(row[17]);
    r.onset = std::move(o);
  }
  return r;
}

}  // namespace

dbResult<std::vector<onsetRow>> reportStore::onsets(timeWindow w) {
  dbResult<std::vector<onsetRow>> out;
  auto db = session(out.error);
  if (!db) return out;
  std::vector<onsetTally> tallies;
  onsetPlaces places;
  // The tallies come with the places their onsets refer to; the table is built in memory, and only
  // from a complete read.
  out.error = readWindowTallies(*db, w, tallies, places);
  if (out.error.empty()) out.value = onsetTable(tallies, places);
  return out;
}

dbResult<hourlyCounts> reportStore::hourly(timeWindow w, size_t top) {
  dbResult<hourlyCounts> out;
  auto db = session(out.error);
  if (!db) return out;
  // Ordered by key, so the hours come out oldest first.
  std::map<int64_t, hourCount> hours;
  out.error = readWindowHours(*db, w, hours);
  if (!out.error.empty()) return out;
  for (auto& [hour, h] : hours) out.value.hours.push_back(h);
  std::vector<onsetTally> tallies;
  onsetPlaces places;
  // If this second read fails, the hours stay in the value beside the error, so callers must check
  // the error first.
  out.error = readWindowTallies(*db, w, tallies, places);
  if (out.error.empty()) out.value.networks = topNetworks(tallies, places, top);
  return out;
}

dbResult<std::vector<runRow>> reportStore::runs(const runFilter& f) {
  dbResult<std::vector<runRow>> out;
  auto db = session(out.error);
  if (!db) return out;
  // Each filter that is set adds a fixed condition and its value as a bound parameter.
  std::string sql = std::string(kRunColumns) + "WHERE r.started >= $1 AND r.started < $2";
  std::vector<sqlValue> params = {f.window.since, f.window.until};
  // The value is pushed before the text is added, so the list's size is the new parameter's
  // number. The window has $1 and $2; with only a target and a verdict set, they become $3 and $4,
  // and the limit $5.
  auto where = [&](const char* condition, sqlValue value) {
    params.push_back(std::move(value));
    sql += text::replaceAll(condition, "$?", "$" + std::to_string(params.size()));
  };
  // An unknown name makes the subquery NULL, which matches no run: the answer is an empty list,
  // not an error.
  if (!f.reporter.empty()) where(" AND r.reporter_id = (SELECT id FROM reporters WHERE name = $?)", f.reporter);
  if (!f.target.empty()) where(" AND r.target = $?", f.target);
  if (!f.verdict.empty()) where(" AND r.verdict = $?", f.verdict);
  where(" ORDER BY r.started DESC, r.id DESC LIMIT $?", f.limit);
  // Each row is converted as it arrives, so the raw result is not held as well. Rows read before a
  // failure remain in the value.
  sqlResult r = db.each(sql, params, [&out](const sqlRow& row) { out.value.push_back(runOf(row)); });
  out.error = r.error;
  return out;
}

dbResult<std::optional<storedRun>> reportStore::run(int64_t id) {
  dbResult<std::optional<storedRun>> out;
  auto db = session(out.error);
  if (!db) return out;
  // `q.*` keeps the positions runOf expects, and the body comes after them as the last column,
  // where back() finds it.
  const std::string sql = "SELECT q.*, d.body FROM (" + std::string(kRunColumns) +
                          "WHERE r.id = $1) q JOIN reports d ON d.id = q.report_id";
  sqlResult r = db.run(sql, {id});
  if (!r.error.empty()) return out.error = r.error, out;
  // An id that matches nothing leaves both the value and the error empty, which tells "not found"
  // from a failed read.
  if (!r.rows.empty()) out.value = storedRun{runOf(r.rows[0]), sqlText(r.rows[0].back())};
  return out;
}
