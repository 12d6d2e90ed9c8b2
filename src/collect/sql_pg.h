// A connection to PostgreSQL through libpq.
#pragma once

#include <memory>
#include <string>

#include "collect/sql.h"

// `uri` is a libpq connection URI (postgresql://user@host/db?...); a statement that has not finished
// in 15 seconds gives up and drops the connection, so a server that stops answering costs the caller
// an error rather than a hang. Nothing and the reason when the server cannot be reached.
std::unique_ptr<sqlSession> openPostgres(const std::string& uri, std::string& error);
