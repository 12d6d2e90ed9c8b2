/*
 * Keeps hourly sums of runs in two tables and reads time windows back from them. addToRollups sums
 * a batch in memory and then adds each sum to its stored row, while fillRunHours and
 * fillOnsetHours build the same rows from the runs table. The two readers cut a window with
 * partsOf, take its whole hours from the rollup tables and recount the edges from runs, so a run
 * is counted from one source only. Database work reports failure as an error text, empty on
 * success, and stops at the first one.
 */
#include "collect/store_rollup.h"

#include <utility>

namespace {

using tallyKey = std::pair<int64_t, int64_t>;  // (hour, onset id)

// A window in three parts: the runs before its first whole hour, its whole hours, the runs after them.
struct windowParts {
  timeWindow before, whole, after;
};

// Rounds the start up and the end down to whole hours. For 5400 to 12600 the parts are 5400-7200,
// 7200-10800 and 10800-12600. A window without a whole hour, such as 5400 to 9000, goes into
// `before` entire, though it may touch two hours; the other parts are then default windows, which
// the readers skip as empty.
windowParts partsOf(timeWindow w) {
  const int64_t firstHour = hourOf(w.since) == w.since ? w.since : hourOf(w.since) + 3600;
  const int64_t endHour = hourOf(w.until);
  if (firstHour >= endHour) return {w, {}, {}};
  return {{w.since, firstHour}, {firstHour, endHour}, {endHour, w.until}};
}

bool empty(timeWindow w) {
  return w.until <= w.since;
}

// A state other than "clean" or "lossy" counts as silent, so a new state needs its own branch
// here.
void countState(hourCount& h, const std::string& state, int64_t n) {
  (state == "clean" ? h.clean : state == "lossy" ? h.lossy : h.silent) += n;
}

// Both statements number their parameters alike, with $1 and $2 as the row's key, so one list of
// values serves the INSERT and the UPDATE. The order of `row` must follow those numbers.
std::string saveTally(sqlSession& db, const onsetTally& t, bool fresh) {
  std::vector<sqlValue> row = {t.hour, t.onsetId, t.runs, t.first, t.last};
  for (std::string list : {idsText(t.reporters), idsText(t.networks), lossesText(t), verdictsText(t)})
    row.emplace_back(std::move(list));
  return db
      .run(fresh ? "INSERT INTO onset_hours (hour, onset_id, runs, first_seen, last_seen, reporters, networks, losses, "
                   "verdicts) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
                 : "UPDATE onset_hours SET runs = $3, first_seen = $4, last_seen = $5, reporters = $6, networks = $7, "
                   "losses = $8, verdicts = $9 WHERE hour = $1 AND onset_id = $2",
           row)
      .error;
}

// Reads seven columns in the order runs, first_seen, last_seen, reporters, networks, losses,
// verdicts, starting at index `from`. The hour and onset id stay unset: the caller must fill them
// in.
onsetTally tallyOf(const sqlRow& row, size_t from) {
  onsetTally t;
  t.runs = sqlInt(row[from]);
  t.first = sqlInt(row[from + 1]);
  t.last = sqlInt(row[from + 2]);
  readLists(t, sqlText(row[from + 3]), sqlText(row[from + 4]), sqlText(row[from + 5]), sqlText(row[from + 6]));
  return t;
}

// The lossy runs of a span, each into the tally of its hour and place.
std::string liveTallies(sqlSession& db, timeWindow span, std::map<tallyKey, onsetTally>& out) {
  if (empty(span)) return {};
  return db
      .each(
          "SELECT onset_id, token_id, source_network_id, onset_loss, started, verdict FROM runs "
          "WHERE onset_id IS NOT NULL AND started >= $1 AND started < $2",
          {span.since, span.until},
          [&out](const sqlRow& r) {
            const int64_t onset = sqlInt(r[0]), started = sqlInt(r[4]);
            // The first run of an hour and place creates its tally; later ones add to it. The hour
            // is part of the key because a span can cross hours.
            onsetTally& t = out[{hourOf(started), onset}];
            t.onsetId = onset;
            t.hour = hourOf(started);
            addRun(t, sqlInt(r[1]), sqlInt(r[2]), sqlDouble(r[3]), started, sqlText(r[5]));
          })
      .error;
}

}  // namespace

// An error can come after some rows are already written, so the caller's transaction must not be
// committed then.
std::string addToRollups(sqlSession& db, const std::vector<hourRun>& runs) {
  std::map<std::pair<int64_t, std::string>, int64_t> counts;
  std::map<tallyKey, onsetTally> tallies;
  for (const auto& r : runs) {
    counts[{hourOf(r.started), r.state}]++;
    // A run without an onset still counts in run_hours, but has no place to be tallied under.
    if (r.onsetId == 0) continue;
    onsetTally& t = tallies[{hourOf(r.started), r.onsetId}];
    t.hour = hourOf(r.started);
    t.onsetId = r.onsetId;
    addRun(t, r.tokenId, r.networkId, r.loss, r.started, r.verdict);
  }
  // The database does this addition itself: a stored 40 and a batch of 3 become 43, with no read
  // beforehand.
  for (const auto& [key, n] : counts) {
    const sqlResult r = db.run(
        "INSERT INTO run_hours (hour, state, runs) VALUES ($1, $2, $3) "
        "ON CONFLICT (hour, state) DO UPDATE SET runs = run_hours.runs + excluded.runs",
        {key.first, key.second, n});
    if (!r.error.empty()) return r.error;
  }
  // PostgreSQL's writers run at once: the row is made if need be, then locked, read and written back.
  const bool pg = db.dialect() == sqlDialect::postgres;
  for (auto& [key, t] : tallies) {
    // A new row starts with zero runs and takes the batch's own first moment for both times, so
    // the merge below never meets a made-up date. An existing row is left as it is.
    sqlResult r = db.run(
        "INSERT INTO onset_hours (hour, onset_id, runs, first_seen, last_seen, reporters, networks, losses, verdicts) "
        "VALUES ($1, $2, 0, $3, $3, '', '', '', '') ON CONFLICT (hour, onset_id) DO NOTHING",
        {key.first, key.second, t.first});
    if (!r.error.empty()) return r.error;
    r = db.run(pg ? "SELECT runs, first_seen, last_seen, reporters, networks, losses, verdicts FROM onset_hours "
                    "WHERE hour = $1 AND onset_id = $2 FOR UPDATE"
                  : "SELECT runs, first_seen, last_seen, reporters, networks, losses, verdicts FROM onset_hours "
                    "WHERE hour = $1 AND onset_id = $2",
               {key.first, key.second});
    if (!r.error.empty() || r.rows.empty()) return r.error.empty() ? "the hour's tally vanished" : r.error;
    onsetTally stored = tallyOf(r.rows[0], 0);
    // The SELECT leaves out the key columns, and saveTally finds its row by these two fields, so
    // they must be set before the save.
    stored.hour = key.first;
    stored.onsetId = key.second;
    mergeTally(stored, t);
    if (std::string e = saveTally(db, stored, false); !e.empty()) return e;
  }
  return {};
}

// Uses a plain INSERT, so it needs a run_hours without rows for these hours; a second fill would
// fail on the unique hour and state. The counts are gathered in full before the first write.
std::string fillRunHours(sqlSession& db) {
  std::map<std::pair<int64_t, std::string>, int64_t> counts;
  sqlResult r =
      db.each("SELECT started - started % 3600, state, COUNT(*) FROM runs GROUP BY started - started % 3600, state", {},
              [&counts](const sqlRow& row) {
                counts[{sqlInt(row[0]), sqlText(row[1])}] += sqlInt(row[2]);
              });
  if (!r.error.empty()) return r.error;
  for (const auto& [key, n] : counts) {
    r = db.run("INSERT INTO run_hours (hour, state, runs) VALUES ($1, $2, $3)", {key.first, key.second, n});
    if (!r.error.empty()) return r.error;
  }
  return {};
}

std::string fillOnsetHours(sqlSession& db) {
  std::map<tallyKey, onsetTally> tallies;
  // The halved limits make a span wide enough for any real time in seconds. The tallies of all
  // hours are held in memory until they are saved as new rows.
  if (std::string e = liveTallies(db, {INT64_MIN / 2, INT64_MAX / 2}, tallies); !e.empty()) return e;
  for (const auto& [key, t] : tallies)
    if (std::string e = saveTally(db, t, true); !e.empty()) return e;
  return {};
}

// Appends to `tallies` without clearing it. The edges lie in other hours than the whole part, so
// an hour and place comes up once per call. The places query covers each touched hour in full and
// may return a place whose runs fall just outside the window. Its end uses until - 1 because
// `until` is exclusive: 7200 stops at hour 3600 and does not pull in hour 7200.
std::string readWindowTallies(sqlSession& db, timeWindow w, std::vector<onsetTally>& tallies, onsetPlaces& places) {
  const windowParts parts = partsOf(w);
  std::map<tallyKey, onsetTally> live;
  for (timeWindow edge : {parts.before, parts.after})
    if (std::string e = liveTallies(db, edge, live); !e.empty()) return e;
  for (auto& [key, t] : live) tallies.push_back(std::move(t));
  if (!empty(parts.whole)) {
    const sqlResult r = db.each(
        "SELECT hour, onset_id, runs, first_seen, last_seen, reporters, networks, losses, verdicts FROM onset_hours "
        "WHERE hour >= $1 AND hour < $2",
        {parts.whole.since, parts.whole.until}, [&tallies](const sqlRow& row) {
          onsetTally t = tallyOf(row, 2);
          t.hour = sqlInt(row[0]);
          t.onsetId = sqlInt(row[1]);
          tallies.push_back(std::move(t));
        });
    if (!r.error.empty()) return r.error;
  }
  // Every place of the window has a tally in an hour the window touches.
  return db
      .each(
          "SELECT id, network, asn, owner, link_from, link_to, own FROM onsets WHERE id IN "
          "(SELECT onset_id FROM onset_hours WHERE hour >= $1 AND hour < $2)",
          {hourOf(w.since), hourOf(w.until - 1) + 3600},
          [&places](const sqlRow& row) {
            places[sqlInt(row[0])] = {sqlText(row[1]), sqlText(row[2]), sqlText(row[3]),
                                      sqlText(row[4]), sqlText(row[5]), sqlInt(row[6]) != 0};
          })
      .error;
}

std::string readWindowHours(sqlSession& db, timeWindow w, std::map<int64_t, hourCount>& hours) {
  const windowParts parts = partsOf(w);
  // Shared by the edge and whole-hour queries, which both return hour, state and count. The up to
  // three kinds of state meet in one entry per hour; an hour without runs gets no entry.
  auto add = [&hours](const sqlRow& row) {
    hourCount& h = hours[sqlInt(row[0])];
    h.hour = sqlInt(row[0]);
    countState(h, sqlText(row[1]), sqlInt(row[2]));
  };
  for (timeWindow edge : {parts.before, parts.after}) {
    if (empty(edge)) continue;
    const sqlResult r = db.each(
        "SELECT started - started % 3600, state, COUNT(*) FROM runs WHERE started >= $1 AND started < $2 "
        "GROUP BY started - started % 3600, state",
        {edge.since, edge.until}, add);
    if (!r.error.empty()) return r.error;
  }
  if (empty(parts.whole)) return {};
  return db
      .each("SELECT hour, state, runs FROM run_hours WHERE hour >= $1 AND hour < $2",
            {parts.whole.since, parts.whole.until}, add)
      .error;
}
