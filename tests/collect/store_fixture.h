// A fresh store for a test, on SQLite in a scratch file or, when ZELK_COLLECT_PG names a server
// (tests/collect/run.sh starts one), on PostgreSQL with its public schema emptied first.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/text.h"
#include "collect/sql_pg.h"
#include "collect/sql_sqlite.h"
#include "collect/store.h"

namespace collecttest {

// A connection of the store's own kind, for what a test does behind the store's back.
inline std::unique_ptr<sqlSession> rawSession(const std::string& db, std::string& error) {
  return text::startsWith(db, "postgres") ? openPostgres(db, error) : openSqlite(db, error);
}

class storeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      const char* uri = std::getenv("ZELK_COLLECT_PG");
      if (!uri || !*uri) GTEST_SKIP() << "ZELK_COLLECT_PG is not set (tests/collect/run.sh sets it)";
      db_ = uri;
      std::string error;
      auto s = openPostgres(db_, error);
      ASSERT_TRUE(s) << error;
      ASSERT_EQ(s->run("DROP SCHEMA public CASCADE").error, "");
      ASSERT_EQ(s->run("CREATE SCHEMA public").error, "");
    } else {
      dir_ = std::filesystem::temp_directory_path() /
             ("zelk-collect-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
      std::filesystem::create_directories(dir_);
      db_ = (dir_ / "reports.db").string();
    }
    std::string error;
    store_ = reportStore::open(db_, error);
    ASSERT_TRUE(store_) << error;
  }
  void TearDown() override {
    store_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }

  std::string db_;
  std::filesystem::path dir_;
  std::unique_ptr<reportStore> store_;
};

inline std::string backendName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

}  // namespace collecttest

#define ZELK_STORE_BACKENDS(suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgres"), collecttest::backendName)
