#include "collect/sql_sqlite.h"

#include <sqlite3.h>

#include <unordered_map>

namespace {

class sqliteSession : public sqlSession {
 public:
  explicit sqliteSession(sqlite3* db) : db_(db) {}
  ~sqliteSession() override {
    // Finalized before the close: with statements outstanding, sqlite3_close_v2 would keep the
    // connection alive behind the scenes.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  sqliteSession(const sqliteSession&) = delete;
  sqliteSession& operator=(const sqliteSession&) = delete;

  sqlDialect dialect() const override { return sqlDialect::sqlite; }

 protected:
  sqlResult exec(std::string_view sql, const std::vector<sqlValue>& params, const rowSink* each) override {
    sqlResult out;
    sqlite3_stmt* stmt = prepared(sql, out);
    if (!stmt) return out;
    for (size_t i = 0; i < params.size(); i++) {
      // Looked up by name because SQLite takes $1 for a named parameter and numbers names by first
      // appearance: in a text that mentions $2 before $1, $2 has index 1.
      const int at = sqlite3_bind_parameter_index(stmt, ("$" + std::to_string(i + 1)).c_str());
      if (at == 0) continue;  // a parameter this statement does not use
      const sqlValue& v = params[i];
      if (const auto* n = std::get_if<int64_t>(&v)) {
        sqlite3_bind_int64(stmt, at, *n);
      } else if (const auto* d = std::get_if<double>(&v)) {
        sqlite3_bind_double(stmt, at, *d);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        // SQLITE_STATIC means no copy is made, so `params` must stay alive until the bindings are
        // cleared below.
        sqlite3_bind_text64(stmt, at, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        sqlite3_bind_null(stmt, at);
      }
    }
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        fail(out, rc);
        break;
      }
      // Rows given to the sink before a later step fails are not taken back; the caller has to
      // look at the error.
      if (each)
        (*each)(rowOf(stmt));
      else
        out.rows.push_back(rowOf(stmt));
    }
    // The reset ends the statement's read and its hold on the database, but keeps the bindings,
    // which would still point into the caller's strings.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return out;
  }

 private:
  // The cache owns the statement returned, so callers must not finalize it. Nothing is evicted:
  // values belong in parameters, not in the text.
  sqlite3_stmt* prepared(std::string_view sql, sqlResult& out) {
    std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      fail(out, rc);
      return nullptr;
    }
    statements_.emplace(std::move(key), stmt);
    return stmt;
  }

  void fail(sqlResult& out, int rc) {
    // SQLite's messages name tables and columns, never the values bound.
    out.error = sqlite3_errmsg(db_);
    // The low byte of an extended code is the primary one: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR.
    const int primary = rc & 0xff;
    out.lost =
        primary == SQLITE_IOERR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN;
  }

  static sqlRow rowOf(sqlite3_stmt* stmt) {
    sqlRow row;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; c++) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_NULL:
          row.emplace_back(nullptr);
          break;
        default: {
          // The text is asked for before its length, since that call may convert the value and the
          // length must be the converted one's.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.emplace_back(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
    return row;
  }

  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<sqlSession> openSqlite(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  // One thread uses a connection at a time (the store's pools see to it), so SQLite's own lock is not needed.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // A failed open usually still yields a handle that has to be closed; closing null does
    // nothing.
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  // The session owns `db` from here, so the early return below closes it too.
  auto session = std::make_unique<sqliteSession>(db);
  // Statement journals (a savepoint's) and sorts in memory: a temporary file is a round of system calls.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA temp_store=MEMORY"}) {
    sqlResult r = session->run(pragma);
    if (!r.error.empty()) {
      error = r.error;
      return nullptr;
    }
  }
  return session;
}
