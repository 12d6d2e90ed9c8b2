// The page for support staff: where loss begins in a time window, the runs with their filters, one
// run as the programs show it, and the sign-in form. Every text that came from outside is escaped; the
// page's script and style are separate files (/static/...), so the Content-Security-Policy can forbid
// inline script.
#pragma once

#include <string>
#include <vector>

#include "collect/run_text.h"
#include "collect/store.h"

std::string loginPage(const std::string& problem);
std::string onsetPage(const std::vector<onsetRow>& rows, timeWindow w, const std::string& viewer);
std::string runsPage(const std::vector<runRow>& runs, const runFilter& f, const std::string& viewer);
// `texts` is nothing when the stored document could not be laid out.
std::string runPage(const runRow& run, const std::optional<runTexts>& texts, const std::string& viewer);
// A page with one message (not found, the database is unavailable, a bad parameter).
std::string messagePage(const std::string& title, const std::string& message, const std::string& viewer);
