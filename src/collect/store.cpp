#include "collect/store.h"

#include "base/text.h"
#include "collect/migrations.h"
#include "collect/sql_pg.h"
#include "collect/sql_sqlite.h"

namespace {

constexpr size_t kPoolSize = 8;
constexpr size_t kMaxBatch = 64;
constexpr auto kPoolWait = std::chrono::seconds(10);

// The id of a name in a table of names, added when it is new. Another writer may add the same name at
// once; then the insert does nothing and the second look finds theirs.
// Each statement gets exactly the parameters it names: PostgreSQL refuses more.
sqlResult nameId(sessionPool::lease& db, const char* select, const std::vector<sqlValue>& key, const char* insert,
                 const std::vector<sqlValue>& row) {
  sqlResult r = db.run(select, key);
  if (!r.error.empty() || !r.rows.empty()) return r;
  r = db.run(insert, row);
  if (!r.error.empty() || !r.rows.empty()) return r;
  return db.run(select, key);
}

sqlValue textOrNull(const std::string& s, bool set) {
  return set ? sqlValue(s) : sqlValue(nullptr);
}

// Writes one report inside the caller's transaction: stored, a duplicate, or the database's error.
addOutcome insertReport(sessionPool::lease& db, const reportRecord& rep, int64_t tokenId, int64_t now,
                        std::string& error) {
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
  for (const runRecord& run : rep.runs) {
    sqlValue onsetId = nullptr;
    if (run.onset) {
      const onsetRecord& o = *run.onset;
      r = nameId(db, "SELECT id FROM onsets WHERE network = $1 AND link_from = $2 AND link_to = $3",
                 {o.network, o.linkFrom, o.address},
                 "INSERT INTO onsets (network, link_from, link_to, asn, owner) VALUES ($1, $2, $3, $4, $5) "
                 "ON CONFLICT (network, link_from, link_to) DO NOTHING RETURNING id",
                 {o.network, o.linkFrom, o.address, o.asn, o.owner});
      if (!r.error.empty() || r.rows.empty()) return error = r.error, addOutcome::unavailable;
      onsetId = sqlInt(r.rows[0][0]);
    }
    const bool on = run.onset.has_value();
    const onsetRecord o = run.onset.value_or(onsetRecord{});
    r = db.run(
        "INSERT INTO runs (report_id, family, started, reporter_id, target, verdict, state, onset_id, onset_hop, "
        "onset_address, onset_asn, onset_owner, onset_loss) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, "
        "$12, $13)",
        {rep.id, run.family, run.started, reporterId, run.target, run.verdict, std::string(stateText(run.state)),
         onsetId, on ? sqlValue(o.hop) : sqlValue(nullptr), textOrNull(o.address, on), textOrNull(o.asn, on),
         textOrNull(o.owner, on), on ? sqlValue(o.loss) : sqlValue(nullptr)});
    if (!r.error.empty()) return error = r.error, addOutcome::unavailable;
  }
  return addOutcome::stored;
}

bool isPostgres(const std::string& db) {
  return text::startsWith(db, "postgresql://") || text::startsWith(db, "postgres://");
}

}  // namespace

std::unique_ptr<reportStore> reportStore::open(const std::string& db, std::string& error) {
  sessionOpener opener;
  if (isPostgres(db))
    opener = [db](std::string& e) { return openPostgres(db, e); };
  else
    opener = [db](std::string& e) { return openSqlite(db, e); };
  auto store = std::make_unique<reportStore>(opener);
  auto s = store->session(error);
  if (!s) return nullptr;
  error = migrate(*s);
  if (!error.empty()) return nullptr;
  return store;
}

reportStore::reportStore(sessionOpener open) : pool_(std::move(open), kPoolSize) {}

sessionPool::lease reportStore::session(std::string& error) {
  return pool_.take(std::chrono::duration_cast<std::chrono::milliseconds>(kPoolWait), error);
}

addResult reportStore::add(const reportRecord& report, int64_t tokenId, int64_t now) {
  pendingAdd me{&report, tokenId, now, {}, false};
  std::unique_lock<std::mutex> lock(writeMu_);
  queue_.push_back(&me);
  // Whoever finds no batch being written writes everything waiting, its own report among it; the others
  // wait for that commit (or write the next batch).
  while (!me.done) {
    if (writing_) {
      written_.wait(lock);
      continue;
    }
    writing_ = true;
    std::vector<pendingAdd*> batch;
    while (!queue_.empty() && batch.size() < kMaxBatch) {
      batch.push_back(queue_.front());
      queue_.pop_front();
    }
    lock.unlock();
    writeBatch(batch);
    lock.lock();
    for (auto* p : batch) p->done = true;
    writing_ = false;
    written_.notify_all();
  }
  return me.result;
}

void reportStore::writeBatch(const std::vector<pendingAdd*>& batch) {
  std::string error;
  std::vector<addOutcome> outcomes;
  // Only what reached the commit counts; a batch cut short leaves the rest unavailable.
  auto finish = [&] {
    for (size_t i = 0; i < batch.size(); i++) {
      batch[i]->result.outcome = i < outcomes.size() ? outcomes[i] : addOutcome::unavailable;
      if (batch[i]->result.outcome == addOutcome::unavailable) batch[i]->result.error = error;
    }
  };
  auto db = session(error);
  if (!db) return finish();
  const bool several = batch.size() > 1;
  auto step = [&](const char* sql) {
    sqlResult r = db.run(sql);
    if (!r.error.empty()) error = r.error;
    return r.error.empty();
  };
  if (!step(db->dialect() == sqlDialect::sqlite ? "BEGIN IMMEDIATE" : "BEGIN")) return finish();
  for (auto* p : batch) {
    // Each report in a savepoint of its own, so one that fails leaves the others of its batch alone.
    if (several && !step("SAVEPOINT report")) break;
    std::string why;
    const addOutcome o = insertReport(db, *p->report, p->tokenId, p->now, why);
    if (o == addOutcome::unavailable) {
      error = why;
      if (!several || !step("ROLLBACK TO SAVEPOINT report")) break;
    }
    if (several && !step("RELEASE SAVEPOINT report")) break;
    outcomes.push_back(o);
  }
  if ((!several && outcomes.size() < batch.size()) || !step("COMMIT")) {
    db.run("ROLLBACK");
    outcomes.clear();
  }
  finish();
}
