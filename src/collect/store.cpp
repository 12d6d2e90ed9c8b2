/*
 * Opens the database and writes incoming reports to it in batches. Callers of add queue their
 * report under one mutex; one that finds a writer's place free takes a batch off the queue, writes
 * it with the mutex released, then marks it done and wakes the others. Inside the transaction each
 * report stores its row, finds or adds the ids of its names and inserts its runs, and the rollups
 * are updated just before the commit. A batch that fails is rolled back and its reports are tried
 * singly.
 */
#include "collect/store.h"

#include "base/text.h"
#include "collect/migrations.h"
#include "collect/sql_pg.h"
#include "collect/sql_sqlite.h"
#include "collect/store_rollup.h"

namespace {

constexpr size_t kPoolSize = 8;
// The most reports in one transaction: 100 waiting ones go as 64 and then 36.
constexpr size_t kMaxBatch = 64;
// PostgreSQL's writers wait on the network more than on each other.
constexpr size_t kPostgresWriters = 4;
constexpr auto kPoolWait = std::chrono::seconds(10);

// The id of a name in a table of names, added when it is new. Another writer may add the same name at
// once; then the insert does nothing and the second look finds theirs.
// Each statement gets exactly the parameters it names: PostgreSQL refuses more.
sqlResult nameId(sessionPool::lease& db, const char* select, const std::vector<sqlValue>& key, const char* insert,
                 const std::vector<sqlValue>& row) {
  sqlResult r = db.run(select, key);
  if (!r.error.empty() || !r.rows.empty()) return r;
  r = db.run(insert, row);
  // DO NOTHING returns no row for a name that exists, so an empty answer without an error is the
  // cue to look again.
  if (!r.error.empty() || !r.rows.empty()) return r;
  return db.run(select, key);
}

// `set` decides, not emptiness: an onset's empty address is stored as an empty string, and NULL is
// kept for runs without an onset.
sqlValue textOrNull(const std::string& s, bool set) {
  return set ? sqlValue(s) : sqlValue(nullptr);
}

// Writes one report inside the caller's transaction: stored, a duplicate, or the database's error. The
// runs of a stored report are added to `counted` for the rollups.
addOutcome insertReport(sessionPool::lease& db, const reportRecord& rep, int64_t tokenId, const std::string& network,
                        int64_t now, std::vector<hourRun>& counted, std::string& error) {
  // The report's id is the gate. A repeat returns no row and leaves before any name, run or count
  // is touched, even when both copies are in the same batch.
  sqlResult r = db.run(
      "INSERT INTO reports (id, received, token_id, program, version, body) VALUES ($1, $2, $3, $4, $5, $6) "
      "ON CONFLICT (id) DO NOTHING RETURNING id",
      {rep.id, now, tokenId, rep.program, rep.version, rep.body});
  if (!r.error.empty()) return error = r.error, addOutcome::unavailable;
  if (r.rows.empty()) return addOutcome::duplicate;
  r = nameId(db, "SELECT id FROM reporters WHERE name = $1", {rep.reporter},
             "INSERT INTO reporters (name) VALUES ($1) ON CONFLICT (name) DO NOTHING RETURNING id", {rep.reporter});
  if (!r.error.empty() || r.rows.empty()) return error = r.error, addOutcome::unavailable;
  const int64_t reporterId = sqlInt(r.rows[0][0]);
  sqlValue networkId = nullptr;
  if (!network.empty()) {
    r = nameId(db, "SELECT id FROM source_networks WHERE network = $1", {network},
               "INSERT INTO source_networks (network) VALUES ($1) ON CONFLICT (network) DO NOTHING RETURNING id",
               {network});
    if (!r.error.empty() || r.rows.empty()) return error = r.error, addOutcome::unavailable;
    networkId = sqlInt(r.rows[0][0]);
  }
  for (const runRecord& run : rep.runs) {
    sqlValue onsetId = nullptr;
    if (run.onset) {
      const onsetRecord& o = *run.onset;
      const int64_t own = o.own ? 1 : 0;
      // Only these four columns identify an onset. `asn` and `owner` stay as the first insert gave
      // them; each run keeps its own values in its row.
      r = nameId(db, "SELECT id FROM onsets WHERE network = $1 AND link_from = $2 AND link_to = $3 AND own = $4",
                 {o.network, o.linkFrom, o.linkTo, own},
                 "INSERT INTO onsets (network, link_from, link_to, own, asn, owner) VALUES ($1, $2, $3, $4, $5, $6) "
                 "ON CONFLICT (network, link_from, link_to, own) DO NOTHING RETURNING id",
                 {o.network, o.linkFrom, o.linkTo, own, o.asn, o.owner});
      if (!r.error.empty() || r.rows.empty()) return error = r.error, addOutcome::unavailable;
      onsetId = sqlInt(r.rows[0][0]);
    }
    const bool on = run.onset.has_value();
    // Without an onset this is a default record, there only so the fields can be named; `on` turns
    // the columns into NULL.
    const onsetRecord o = run.onset.value_or(onsetRecord{});
    r = db.run(
        "INSERT INTO runs (report_id, family, started, reporter_id, target, verdict, state, onset_id, onset_hop, "
        "onset_address, onset_asn, onset_owner, onset_from, onset_loss, token_id, source_network_id) VALUES ($1, $2, "
        "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)",
        {rep.id, run.family, run.started, reporterId, run.target, run.verdict, std::string(stateText(run.state)),
         onsetId, on ? sqlValue(o.hop) : sqlValue(nullptr), textOrNull(o.address, on), textOrNull(o.asn, on),
         textOrNull(o.owner, on), textOrNull(o.cleanAddress, on), on ? sqlValue(o.loss) : sqlValue(nullptr), tokenId,
         networkId});
    if (!r.error.empty()) return error = r.error, addOutcome::unavailable;
    // Onset id 0 marks a run without an onset. If the transaction fails these entries are dropped,
    // as writeTogether starts a new list for each attempt.
    counted.push_back(
        {run.started, stateText(run.state), on ? sqlInt(onsetId) : 0, tokenId, sqlInt(networkId), o.loss, run.verdict});
  }
  return addOutcome::stored;
}

}  // namespace

bool isPostgres(const std::string& db) {
  return text::startsWith(db, "postgresql://") || text::startsWith(db, "postgres://");
}


std::unique_ptr<reportStore> reportStore::open(const std::string& db, std::string& error) {
  std::unique_ptr<reportStore> store;
  // The opener holds its own copy of `db`, since the pool keeps it after this call returns.
  if (isPostgres(db))
    store = std::make_unique<reportStore>([db](std::string& e) { return openPostgres(db, e); }, kPostgresWriters);
  else
    store = std::make_unique<reportStore>([db](std::string& e) { return openSqlite(db, e); }, 1);
  // Declared after `store`, so on a failed return the lease ends before its pool is destroyed.
  auto s = store->session(error);
  if (!s) return nullptr;
  error = migrate(*s);
  if (!error.empty()) return nullptr;
  return store;
}

reportStore::reportStore(sessionOpener open, size_t writers)
    : pool_(std::move(open), kPoolSize), maxWriters_(writers) {}

sessionPool::lease reportStore::session(std::string& error) {
  return pool_.take(std::chrono::duration_cast<std::chrono::milliseconds>(kPoolWait), error);
}

std::string reportStore::ping() {
  std::string error;
  auto db = session(error);
  return db ? db.run("SELECT 1").error : error;
}

addResult reportStore::add(const reportRecord& report, int64_t tokenId, const std::string& sourceNetwork, int64_t now) {
  // Lives on this thread's stack and points at the caller's arguments, so add may not return
  // before `done` is set, whichever thread does the writing.
  pendingAdd me{&report, tokenId, &sourceNetwork, now, {}, false};
  std::unique_lock<std::mutex> lock(writeMu_);
  queue_.push_back(&me);
  // Whoever finds a writer's place free writes everything waiting, its own report among it (unless
  // another writer took that already); the others wait for those commits.
  while (!me.done) {
    // An empty queue here means another writer has this report. A batch is taken from the front
    // and may not hold the caller's own: with 70 ahead of it, the first round writes 64 others and
    // the loop goes on.
    if (writers_ >= maxWriters_ || queue_.empty()) {
      written_.wait(lock);
      continue;
    }
    writers_++;
    std::vector<pendingAdd*> batch;
    while (!queue_.empty() && batch.size() < kMaxBatch) {
      batch.push_back(queue_.front());
      queue_.pop_front();
    }
    // Released during the write so that new reports can queue up for the next batch.
    lock.unlock();
    writeBatch(batch);
    lock.lock();
    // Set under the mutex and after the results, so a waiter that sees `done` reads a finished
    // result. Once the mutex is released these pointers may dangle, as their owners return.
    for (auto* p : batch) p->done = true;
    writers_--;
    // All are woken, because some find their report done while another may take the freed place.
    written_.notify_all();
  }
  return me.result;
}

bool reportStore::writeTogether(sessionPool::lease& db, const std::vector<pendingAdd*>& batch, std::string& error) {
  // IMMEDIATE takes SQLite's write lock at once, so waiting for another writer happens here and
  // not midway through the reports.
  sqlResult r = db.run(db->dialect() == sqlDialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!r.error.empty()) return error = r.error, false;
  std::vector<addOutcome> outcomes;
  std::vector<hourRun> counted;
  for (auto* p : batch) {
    const addOutcome o = insertReport(db, *p->report, p->tokenId, *p->sourceNetwork, p->now, counted, error);
    // Stopping early leaves `outcomes` short, which both size checks below turn into a rollback: a
    // failure at the third of five leaves 2. PostgreSQL would refuse further statements in the
    // failed transaction anyway.
    if (o == addOutcome::unavailable) break;
    outcomes.push_back(o);
  }
  // The rollups last, so their rows (which every writer touches) are held for the shortest time.
  if (outcomes.size() == batch.size()) {
    error = addToRollups(*db, counted);
    // Cleared to fail the next check; this relies on the batch not being empty, which add ensures.
    if (!error.empty()) outcomes.clear();
  }
  if (outcomes.size() == batch.size()) {
    r = db.run("COMMIT");
    if (r.error.empty()) {
      // Filled in only after the commit, so no caller is told "stored" about a report that was
      // rolled back.
      for (size_t i = 0; i < batch.size(); i++) batch[i]->result = {outcomes[i], {}};
      return true;
    }
    error = r.error;
  }
  db.run("ROLLBACK");
  return false;
}

void reportStore::writeBatch(const std::vector<pendingAdd*>& batch) {
  std::string error;
  auto db = session(error);
  bool written = db && writeTogether(db, batch, error);
  // A batch of one is not retried, as that would only repeat the same transaction.
  if (!written && db && batch.size() > 1) {
    // One by one: the report that failed the batch fails alone.
    for (auto* p : batch) {
      std::string why;
      if (!writeTogether(db, {p}, why)) p->result = {addOutcome::unavailable, why};
    }
    return;
  }
  // Reached without a session, or when a single report failed; either way the whole batch shares
  // the reason.
  if (!written)
    for (auto* p : batch) p->result = {addOutcome::unavailable, error};
}
