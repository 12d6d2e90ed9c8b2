// A connection to one SQLite file.
#pragma once

#include <memory>
#include <string>

#include "collect/sql.h"

// Opens (creating it when missing) the database file in WAL mode, so readers never wait for the
// writer, with every commit synced to the disk, and waiting up to ten seconds for a lock another
// process holds. Nothing and the reason when it cannot be opened.
std::unique_ptr<sqlSession> openSqlite(const std::string& path, std::string& error);
