// The report texts of a finished run: the plain-text assessment, the four Telegram messages, and the
// pieces other texts share (the rows table, the millisecond cell, the column cut, the HTML escaper).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/wall_time.h"
#include "config/settings.h"
#include "engine/analysis_record.h"
#include "engine/records.h"

// Whole milliseconds, halves away from zero: 0.5 -> "1", 2.5 -> "3".
std::string ms(double x);
// At most n bytes of s, never splitting a UTF-8 character.
std::string trunc(std::string_view s, size_t n);
// A hop's address as the texts show it: "*" for a hop that never answered.
std::string hostText(const rowData& r);
// The eleven cell texts of a row, as the table and the window's grid show them: "-" for the times and
// the jitter of a hop without replies.
inline constexpr int kRowCells = 11;
std::array<std::string, kRowCells> rowCells(const rowData& r);
// The fixed-width table: a header line and one line per row, every line ending in a line feed.
std::string rowsTable(const std::vector<rowData>& rows);
// The same with a Name column right of the address, as wide as the longest name (names are never cut).
std::string rowsTableWithNames(const std::vector<rowData>& rows);
// Escapes &, < and > for Telegram's HTML form.
std::string esc(std::string_view s);

// "2026-12-15 14:03:07"
std::string stampText(const wallTime& t);
// "+02:00", "-05:30", "+00:00"
std::string offsetText(const wallTime& t);

// The assessment's sections as texts, for laying out a run's assessment from wherever they come: this
// program's own run, or a report another program posted.
struct assessParts {
  std::string target;
  std::string start;   // as stampText writes it
  std::string ranFor;  // as durationText::format writes it
  std::string version;
  std::string verdict;  // the verdict line
  std::string quality;  // qualitySummary
  std::string lossAnalysis;
  std::string recommendation;
};
// The assessment's layout (header, target, start, run time and version, then the four sections), with
// line feeds.
std::string assessLayout(const assessParts& p);

// The assessment of a run (its final rows are result.hops), with line feeds; each program gives it the
// line ends of its system. `elapsed` is the time since the start when it is built.
std::string buildAssessText(const analysisResult& result, const wallTime& start, std::chrono::nanoseconds elapsed);

// The first message's head, up to its verdict: the title with the version, the site line (when a site
// is set), the host, target, start and run time, then a blank line; escaped for Telegram's HTML.
std::string summaryHead(const std::string& hostName, const std::string& target, const wallTime& start,
                        std::chrono::nanoseconds elapsed, const std::string& site);
// The four messages in sending order. `elapsed` is measured right before the call, after the
// assessment was built, so it may be later than the assessment's.
std::vector<std::string> buildMessages(const analysisResult& result, const std::string& hostName, const wallTime& start,
                                       std::chrono::nanoseconds elapsed, const std::string& site);

// Longest loss-analysis message sent whole; a longer one is cut and ends in "…".
inline constexpr size_t kLossMessageLimit = 3900;
// The loss-analysis message as sent: whole up to the limit, else cut there (keeping whole characters and
// entities) and ended in "…".
std::string cappedLossMessage(std::string message);
