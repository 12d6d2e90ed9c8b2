// The report document's JSON Schema (doc/velqor-diag.schema.json, compiled into the program) as a check
// of a parsed document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Empty when the document satisfies the schema; otherwise one line naming the first place it does not.
// Safe to call from many threads at once.
std::string schemaProblem(const nlohmann::json& doc);
