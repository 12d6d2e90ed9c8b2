// The store's reads: the onset table, the chart's counts, the runs and one run with its document.
#include <map>

#include "base/text.h"
#include "collect/onset_table.h"
#include "collect/store.h"

namespace {

// The lossy runs of a window and the places their loss begins, both from the index on (started, ...).
std::string readOnsets(sessionPool::lease& db, timeWindow w, std::vector<onsetSample>& samples, onsetPlaces& places) {
  const std::vector<sqlValue> span = {w.since, w.until};
  sqlResult r = db.each(
      "SELECT onset_id, reporter_id, onset_loss, started, verdict FROM runs "
      "WHERE onset_id IS NOT NULL AND started >= $1 AND started < $2",
      span, [&samples](const sqlRow& row) {
        samples.push_back({sqlInt(row[0]), sqlInt(row[1]), sqlDouble(row[2]), sqlInt(row[3]), sqlText(row[4])});
      });
  if (!r.error.empty()) return r.error;
  r = db.each(
      "SELECT id, network, asn, owner, link_from, link_to FROM onsets WHERE id IN "
      "(SELECT DISTINCT onset_id FROM runs WHERE onset_id IS NOT NULL AND started >= $1 AND started < $2)",
      span, [&places](const sqlRow& row) {
        places[sqlInt(row[0])] = {sqlText(row[1]), sqlText(row[2]), sqlText(row[3]), sqlText(row[4]), sqlText(row[5])};
      });
  return r.error;
}

constexpr char kRunColumns[] =
    "SELECT r.id, r.report_id, p.name, r.target, r.family, r.verdict, r.state, r.started, r.onset_hop, "
    "r.onset_address, r.onset_asn, r.onset_owner, r.onset_loss, o.network, o.link_from "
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
  if (!sqlNull(row[8])) {
    onsetRecord o;
    o.hop = sqlInt(row[8]);
    o.address = sqlText(row[9]);
    o.asn = sqlText(row[10]);
    o.owner = sqlText(row[11]);
    o.loss = sqlDouble(row[12]);
    o.network = sqlText(row[13]);
    o.linkFrom = sqlText(row[14]);
    r.onset = std::move(o);
  }
  return r;
}

}  // namespace

dbResult<std::vector<onsetRow>> reportStore::onsets(timeWindow w) {
  dbResult<std::vector<onsetRow>> out;
  auto db = session(out.error);
  if (!db) return out;
  std::vector<onsetSample> samples;
  onsetPlaces places;
  out.error = readOnsets(db, w, samples, places);
  if (out.error.empty()) out.value = onsetTable(samples, places);
  return out;
}

dbResult<hourlyCounts> reportStore::hourly(timeWindow w, size_t top) {
  dbResult<hourlyCounts> out;
  auto db = session(out.error);
  if (!db) return out;
  std::map<int64_t, hourCount> hours;
  sqlResult r = db.each(
      "SELECT started - started % 3600, state, COUNT(*) FROM runs WHERE started >= $1 AND started < $2 "
      "GROUP BY started - started % 3600, state",
      {w.since, w.until}, [&hours](const sqlRow& row) {
        hourCount& h = hours[sqlInt(row[0])];
        h.hour = sqlInt(row[0]);
        const std::string state = sqlText(row[1]);
        (state == "clean" ? h.clean : state == "lossy" ? h.lossy : h.silent) += sqlInt(row[2]);
      });
  if (!r.error.empty()) return out.error = r.error, out;
  for (auto& [hour, h] : hours) out.value.hours.push_back(h);
  std::vector<onsetSample> samples;
  onsetPlaces places;
  out.error = readOnsets(db, w, samples, places);
  if (out.error.empty()) out.value.networks = topNetworks(samples, places, top);
  return out;
}

dbResult<std::vector<runRow>> reportStore::runs(const runFilter& f) {
  dbResult<std::vector<runRow>> out;
  auto db = session(out.error);
  if (!db) return out;
  // Each filter that is set adds a fixed condition and its value as a bound parameter.
  std::string sql = std::string(kRunColumns) + "WHERE r.started >= $1 AND r.started < $2";
  std::vector<sqlValue> params = {f.window.since, f.window.until};
  auto where = [&](const char* condition, sqlValue value) {
    params.push_back(std::move(value));
    sql += text::replaceAll(condition, "$?", "$" + std::to_string(params.size()));
  };
  if (!f.reporter.empty()) where(" AND r.reporter_id = (SELECT id FROM reporters WHERE name = $?)", f.reporter);
  if (!f.target.empty()) where(" AND r.target = $?", f.target);
  if (!f.verdict.empty()) where(" AND r.verdict = $?", f.verdict);
  where(" ORDER BY r.started DESC, r.id DESC LIMIT $?", f.limit);
  sqlResult r = db.each(sql, params, [&out](const sqlRow& row) { out.value.push_back(runOf(row)); });
  out.error = r.error;
  return out;
}

dbResult<std::optional<storedRun>> reportStore::run(int64_t id) {
  dbResult<std::optional<storedRun>> out;
  auto db = session(out.error);
  if (!db) return out;
  const std::string sql = "SELECT q.*, d.body FROM (" + std::string(kRunColumns) +
                          "WHERE r.id = $1) q JOIN reports d ON d.id = q.report_id";
  sqlResult r = db.run(sql, {id});
  if (!r.error.empty()) return out.error = r.error, out;
  if (!r.rows.empty()) out.value = storedRun{runOf(r.rows[0]), sqlText(r.rows[0].back())};
  return out;
}
