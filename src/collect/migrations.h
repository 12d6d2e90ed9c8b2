// The store's schema, one numbered step at a time, the same for SQLite and PostgreSQL. A database
// records the steps it has had in schema_migrations; a collector that starts brings it to the newest.
#pragma once

#include <string>

#include "collect/sql.h"

// Empty on success. On PostgreSQL the steps run under an advisory lock, so collectors that start at
// once against one database take turns; on SQLite an immediate transaction does the same.
// `upTo` stops after that step (for tests of a database an older collector left); 0: the newest.
std::string migrate(sqlSession& db, int upTo = 0);
// The newest step this program knows.
int newestMigration();
