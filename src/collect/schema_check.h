// The report document's JSON Schema (doc/velqor-diag.schema.json, compiled into the program) as a check
// of a parsed document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Empty when the document satisfies the schema; otherwise one line naming the first place it does not.
// Numbers without a fraction in the document become integers first (JSON Schema counts 3.0 as one;
// the validator only what the parser stored as one), which changes no value. Safe to call from many
// threads at once.
std::string schemaProblem(nlohmann::json& doc);
