/*
 * Implements sqlSession on libpq: openPostgres connects and hands the connection to a pgSession,
 * which owns it and closes it at its end. A statement first goes through prepared, which has the
 * server prepare it on first use and remembers its name; then it is sent with its parameters as
 * text, and collect reads the results. Sending and waiting are separate calls, so collect can
 * bound the wait with poll. Failures come back in the result's error, with lost set as well when
 * the session must not be used again.
 */
#include "collect/sql_pg.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <chrono>
#include <unordered_map>

#include "base/text.h"

namespace {

// Applies to each collect call, so a statement's first use has one limit for preparing and another
// for running.
constexpr auto kStatementLimit = std::chrono::seconds(15);

// libpq's messages run over several lines (the primary, then DETAIL, HINT); the first one says it.
std::string firstLine(const char* message) {
  std::string s = message ? message : "";
  if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  return text::printable(text::trim(s));
}

// Gives the shortest text that reads back as the same double, whatever the locale: 0.1 becomes
// "0.1".
std::string numberText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Results are requested in text format, so numbers are parsed from text by their column type;
// other types stay text as the server wrote them.
sqlValue valueOf(const PGresult* res, int row, int col) {
  if (PQgetisnull(res, row, col)) return nullptr;
  const char* v = PQgetvalue(res, row, col);
  switch (PQftype(res, col)) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
      return static_cast<int64_t>(std::strtoll(v, nullptr, 10));
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
      // A numeric with more digits than a double holds is rounded here.
      return std::strtod(v, nullptr);
    default:
      return std::string(v, static_cast<size_t>(PQgetlength(res, row, col)));
  }
}

class pgSession : public sqlSession {
 public:
  explicit pgSession(PGconn* conn) : conn_(conn) {}
  ~pgSession() override { PQfinish(conn_); }
  pgSession(const pgSession&) = delete;
  pgSession& operator=(const pgSession&) = delete;

  sqlDialect dialect() const override { return sqlDialect::postgres; }

 protected:
  sqlResult exec(std::string_view sql, const std::vector<sqlValue>& params, const rowSink* each) override {
    sqlResult out;
    const std::string* name = prepared(sql, params.size(), out);
    if (!name) return out;
    // Owns the texts that values points into; sized once, so no pointer moves before the send.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); i++) {
      const sqlValue& v = params[i];
      if (const auto* n = std::get_if<int64_t>(&v)) {
        texts[i] = std::to_string(*n);
      } else if (const auto* d = std::get_if<double>(&v)) {
        texts[i] = numberText(*d);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        texts[i] = *s;
      } else {
        // The pointer stays null, which libpq sends as NULL; an empty string has a pointer and
        // stays distinct.
        continue;  // NULL
      }
      values[i] = texts[i].c_str();
    }
    if (!PQsendQueryPrepared(conn_, name->c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr,
                             0)) {
      return lost(out);
    }
    // Row by row when a sink takes them: a large window is never held whole.
    if (each) PQsetSingleRowMode(conn_);
    return collect(out, each);
  }

 private:
  // The SQL text is the key, and names run s1, s2 and so on. The returned pointer stays good
  // because an unordered_map does not move its elements when it grows.
  const std::string* prepared(std::string_view sql, size_t nParams, sqlResult& out) {
    std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return &it->second;
    std::string name = "s" + std::to_string(statements_.size() + 1);
    if (!PQsendPrepare(conn_, name.c_str(), key.c_str(), static_cast<int>(nParams), nullptr)) {
      lost(out);
      return nullptr;
    }
    // Reads to the end of the results, since libpq takes no new command before that.
    collect(out, nullptr);
    if (!out.error.empty()) return nullptr;
    // Remembered only after success, so a failed preparation is tried again next time.
    return &statements_.emplace(std::move(key), std::move(name)).first->second;
  }

  sqlResult& lost(sqlResult& out) {
    out.error = firstLine(PQerrorMessage(conn_));
    out.lost = true;
    return out;
  }

  // Waits for the results of what was sent, up to the statement limit; the last result's rows count.
  sqlResult& collect(sqlResult& out, const rowSink* each) {
    const auto deadline = std::chrono::steady_clock::now() + kStatementLimit;
    for (;;) {
      while (PQisBusy(conn_)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          out.error = "the database did not answer within " + std::to_string(kStatementLimit.count()) + " seconds";
          out.lost = true;
          return out;
        }
        // Sleeps until data arrives or the time left runs out; after a timeout the loop comes
        // round and reports it.
        pollfd p{PQsocket(conn_), POLLIN, 0};
        if (p.fd < 0 || poll(&p, 1, static_cast<int>(left.count())) < 0 || !PQconsumeInput(conn_)) return lost(out);
      }
      PGresult* res = PQgetResult(conn_);
      if (!res) break;
      const auto status = PQresultStatus(res);
      // In single-row mode each row is its own result, and a final one without rows ends the set.
      if (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) {
        const int rows = PQntuples(res), cols = PQnfields(res);
        for (int r = 0; r < rows; r++) {
          sqlRow row;
          for (int c = 0; c < cols; c++) row.push_back(valueOf(res, r, c));
          // Rows already handed to the sink are not taken back if a later result fails.
          if (each)
            (*each)(row);
          else
            out.rows.push_back(std::move(row));
        }
      } else if (status != PGRES_COMMAND_OK && out.error.empty()) {
        // The primary message only: its DETAIL may quote a row's values.
        out.error = firstLine(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
        // An error raised by libpq itself may lack the primary field.
        if (out.error.empty()) out.error = firstLine(PQerrorMessage(conn_));
      }
      PQclear(res);
    }
    if (PQstatus(conn_) == CONNECTION_BAD) {
      out.lost = true;
      if (out.error.empty()) out.error = firstLine(PQerrorMessage(conn_));
    }
    return out;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<sqlSession> openPostgres(const std::string& uri, std::string& error) {
  // Defaults first, the URI last: what the operator wrote in it wins.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "velqor-collect", uri.c_str(), nullptr};
  // The last argument lets dbname be expanded as a connection URI.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = conn ? firstLine(PQerrorMessage(conn)) : "out of memory";
    // Needed after a failed connect too, as libpq still allocates the object; null is accepted.
    PQfinish(conn);
    return nullptr;
  }
  // The server's notices ("relation already exists, skipping") are not errors and not for the log.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return std::make_unique<pgSession>(conn);
}
