#include "collect/migrations.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/text.h"
#include "collect/store_rollup.h"

namespace {

// A step's statements, then what it computes from the data already there. "{id}" is the dialect's
// auto-numbered key column; every other word is the same in both.
struct step {
  std::vector<const char*> statements;
  std::string (*fill)(sqlSession&) = nullptr;
};

// A credential's id is what its runs and its rate limit are kept under, so no id may be given twice. An
// SQLite key column without AUTOINCREMENT gives a removed row's id (the highest) to the next row; the
// tables are made anew with it, keeping their rows, and count on from the highest id ever given, also
// to a row removed since that runs or tokens still name. PostgreSQL's identity columns never give an id
// twice.
std::string keepIdsUnique(sqlSession& db) {
  if (db.dialect() == sqlDialect::postgres) return {};
  static const char* const statements[] = {
      "CREATE TABLE reporter_tokens_new (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
      "token_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL, enroll_key_id BIGINT)",
      "INSERT INTO reporter_tokens_new (id, name, token_hash, created, enroll_key_id) "
      "SELECT id, name, token_hash, created, enroll_key_id FROM reporter_tokens",
      "DROP TABLE reporter_tokens",
      "ALTER TABLE reporter_tokens_new RENAME TO reporter_tokens",
      "CREATE INDEX reporter_tokens_enroll_key ON reporter_tokens (enroll_key_id)",
      "CREATE TABLE enroll_keys_new (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
      "token_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL)",
      "INSERT INTO enroll_keys_new (id, name, token_hash, created) SELECT id, name, token_hash, created "
      "FROM enroll_keys",
      "DROP TABLE enroll_keys",
      "ALTER TABLE enroll_keys_new RENAME TO enroll_keys",
      "DELETE FROM sqlite_sequence WHERE name IN ('reporter_tokens', 'enroll_keys')",
      "INSERT INTO sqlite_sequence (name, seq) SELECT 'reporter_tokens', MAX(n) FROM ("
      "SELECT COALESCE(MAX(id), 0) AS n FROM reporter_tokens UNION ALL SELECT COALESCE(MAX(token_id), 0) FROM reports "
      "UNION ALL SELECT COALESCE(MAX(token_id), 0) FROM runs)",
      "INSERT INTO sqlite_sequence (name, seq) SELECT 'enroll_keys', MAX(n) FROM ("
      "SELECT COALESCE(MAX(id), 0) AS n FROM enroll_keys "
      "UNION ALL SELECT COALESCE(MAX(enroll_key_id), 0) FROM reporter_tokens)",
  };
  for (const char* sql : statements)
    if (auto r = db.run(sql); !r.error.empty()) return r.error;
  return {};
}

const std::vector<step> kSteps = {
    // 1: credentials, sessions, the documents and their runs.
    {{
        "CREATE TABLE reporter_tokens (id {id}, name TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, "
        "created BIGINT NOT NULL)",
        "CREATE TABLE viewers (id {id}, name TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, "
        "created BIGINT NOT NULL)",
        "CREATE TABLE sessions (id_hash TEXT PRIMARY KEY, viewer_id BIGINT NOT NULL, expires BIGINT NOT NULL)",
        "CREATE INDEX sessions_expires ON sessions (expires)",
        "CREATE TABLE reporters (id {id}, name TEXT NOT NULL UNIQUE)",
        // One row per place where loss begins: the onset hop's network and the link into it, or, own = 1,
        // the inside of customers' own networks of that network.
        "CREATE TABLE onsets (id {id}, network TEXT NOT NULL, link_from TEXT NOT NULL, link_to TEXT NOT NULL, "
        "own INTEGER NOT NULL, asn TEXT NOT NULL, owner TEXT NOT NULL, UNIQUE (network, link_from, link_to, own))",
        "CREATE TABLE reports (id TEXT PRIMARY KEY, received BIGINT NOT NULL, token_id BIGINT NOT NULL, "
        "program TEXT NOT NULL, version TEXT NOT NULL, body TEXT NOT NULL)",
        "CREATE TABLE runs (id {id}, report_id TEXT NOT NULL, family TEXT NOT NULL, started BIGINT NOT NULL, "
        "reporter_id BIGINT NOT NULL, target TEXT NOT NULL, verdict TEXT NOT NULL, state TEXT NOT NULL, "
        "onset_id BIGINT, onset_hop BIGINT, onset_address TEXT, onset_asn TEXT, onset_owner TEXT, "
        "onset_from TEXT, onset_loss DOUBLE PRECISION)",
        // The chart's hourly counts read this index alone.
        "CREATE INDEX runs_started ON runs (started, state)",
        // The onset table reads the lossy runs of a window from this index alone.
        "CREATE INDEX runs_onsets ON runs (started, onset_id, reporter_id, onset_loss, verdict) "
        "WHERE onset_id IS NOT NULL",
        "CREATE INDEX runs_reporter ON runs (reporter_id, started)",
        "CREATE INDEX runs_target ON runs (target, started)",
        "CREATE INDEX runs_verdict ON runs (verdict, started)",
    }},
    // 2: per-hour rollups, so a window's table reads a row per hour and place, not every run. The
    // tallies of places are filled by step 3, which gives them their present columns.
    {{
         "CREATE TABLE run_hours (hour BIGINT NOT NULL, state TEXT NOT NULL, runs BIGINT NOT NULL, "
         "PRIMARY KEY (hour, state))",
         "CREATE TABLE onset_hours (hour BIGINT NOT NULL, onset_id BIGINT NOT NULL, runs BIGINT NOT NULL, "
         "first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL, reporters TEXT NOT NULL, losses TEXT NOT NULL, "
         "verdicts TEXT NOT NULL, PRIMARY KEY (hour, onset_id))",
     },
     fillRunHours},
    // 3: enrollment keys, which make a reporter token per installation; a run keeps its token and the
    // network it came from, and the tallies count reporters by token (no longer by the name a document
    // gives, which anyone can vary) and the distinct source networks.
    {{
         "CREATE TABLE enroll_keys (id {id}, name TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE, "
         "created BIGINT NOT NULL)",
         "ALTER TABLE reporter_tokens ADD COLUMN enroll_key_id BIGINT",
         "CREATE INDEX reporter_tokens_enroll_key ON reporter_tokens (enroll_key_id)",
         "CREATE TABLE source_networks (id {id}, network TEXT NOT NULL UNIQUE)",
         "ALTER TABLE runs ADD COLUMN token_id BIGINT",
         "ALTER TABLE runs ADD COLUMN source_network_id BIGINT",
         "UPDATE runs SET token_id = (SELECT token_id FROM reports WHERE reports.id = runs.report_id)",
         "DROP INDEX runs_onsets",
         "CREATE INDEX runs_onsets ON runs (started, onset_id, token_id, source_network_id, onset_loss, verdict) "
         "WHERE onset_id IS NOT NULL",
         "DROP TABLE onset_hours",
         "CREATE TABLE onset_hours (hour BIGINT NOT NULL, onset_id BIGINT NOT NULL, runs BIGINT NOT NULL, "
         "first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL, reporters TEXT NOT NULL, networks TEXT NOT NULL, "
         "losses TEXT NOT NULL, verdicts TEXT NOT NULL, PRIMARY KEY (hour, onset_id))",
     },
     fillOnsetHours},
    // 4: the ids of credentials are never given twice.
    {{}, keepIdsUnique},
};

std::string inDialect(const char* sql, sqlDialect d) {
  return text::replaceAll(
      sql, "{id}",
      d == sqlDialect::sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

std::string applySteps(sqlSession& db, size_t upTo) {
  const bool pg = db.dialect() == sqlDialect::postgres;
  // Any fixed number both sides agree on; it names this schema's lock among the database's others.
  if (pg) {
    if (auto r = db.run("SELECT pg_advisory_xact_lock(7469012385)"); !r.error.empty()) return r.error;
  }
  if (auto r =
          db.run("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied BIGINT NOT NULL)");
      !r.error.empty())
    return r.error;
  const sqlResult have = db.run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  if (!have.error.empty()) return have.error;
  const int64_t done = have.rows.empty() ? 0 : sqlInt(have.rows[0][0]);
  if (done > static_cast<int64_t>(kSteps.size()))
    return "the database has schema version " + std::to_string(done) + ", newer than this program's " +
           std::to_string(kSteps.size());
  for (size_t n = static_cast<size_t>(done); n < upTo; n++) {
    const std::string name = "schema step " + std::to_string(n + 1) + ": ";
    for (const char* sql : kSteps[n].statements)
      if (auto r = db.run(inDialect(sql, db.dialect())); !r.error.empty()) return name + r.error;
    if (kSteps[n].fill)
      if (std::string e = kSteps[n].fill(db); !e.empty()) return name + e;
    const auto r = db.run("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
                          {static_cast<int64_t>(n + 1), static_cast<int64_t>(std::time(nullptr))});
    if (!r.error.empty()) return r.error;
  }
  return {};
}

}  // namespace

int newestMigration() {
  return static_cast<int>(kSteps.size());
}

std::string migrate(sqlSession& db, int upTo) {
  const bool pg = db.dialect() == sqlDialect::postgres;
  if (auto r = db.run(pg ? "BEGIN" : "BEGIN IMMEDIATE"); !r.error.empty()) return r.error;
  std::string error = applySteps(db, upTo > 0 ? std::min(static_cast<size_t>(upTo), kSteps.size()) : kSteps.size());
  if (error.empty()) {
    if (auto r = db.run("COMMIT"); !r.error.empty()) error = r.error;
  }
  if (!error.empty()) db.run("ROLLBACK");
  return error;
}
