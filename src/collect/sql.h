// One database connection as the store uses it: a statement with bound parameters in, rows of plain
// values out. SQLite and PostgreSQL each implement it; the store's SQL is written once for both, with
// parameters written $1, $2, ... (both read that form; SQLite binds them by name).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using sqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using sqlRow = std::vector<sqlValue>;
using rowSink = std::function<void(const sqlRow&)>;

struct sqlResult {
  std::vector<sqlRow> rows;  // none when a sink took them
  std::string error;         // empty on success; never holds a parameter's value
  bool lost = false;         // the connection itself is gone: the session is of no further use
};

enum class sqlDialect { sqlite, postgres };

class sqlSession {
 public:
  virtual ~sqlSession() = default;
  virtual sqlDialect dialect() const = 0;
  // Runs one statement; the rows of a query or of RETURNING. Statements are prepared once per session.
  sqlResult run(std::string_view sql, const std::vector<sqlValue>& params = {}) {
    return noted(exec(sql, params, nullptr));
  }
  // The same, handing each row to `each` as it arrives instead of keeping them all.
  sqlResult each(std::string_view sql, const std::vector<sqlValue>& params, const rowSink& each) {
    return noted(exec(sql, params, &each));
  }
  // A statement lost the connection: the session is of no further use.
  bool broken() const { return broken_; }

 protected:
  virtual sqlResult exec(std::string_view sql, const std::vector<sqlValue>& params, const rowSink* each) = 0;

 private:
  sqlResult noted(sqlResult r) {
    broken_ = broken_ || r.lost;
    return r;
  }
  bool broken_ = false;
};

// Readers of a value as the store expects it; a null or another type reads as zero or empty.
int64_t sqlInt(const sqlValue& v);
double sqlDouble(const sqlValue& v);
std::string sqlText(const sqlValue& v);
bool sqlNull(const sqlValue& v);
