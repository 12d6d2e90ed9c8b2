// Moments as the collector's page and API write and read them: UTC throughout, since reports come from
// clocks in every zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "2026-12-15 14:03:07"
std::string utcText(int64_t t);
// "2026-12-15T14:03:07Z"
std::string isoUtc(int64_t t);
// "2026-12-15T14:03", the form of an <input type="datetime-local">
std::string inputText(int64_t t);
// Seconds since 1970 (digits), or a date and time "2026-12-15T14:03[:07]" (a space for the T is fine)
// in UTC unless it ends in Z or an offset such as +02:00. Nothing when it is neither.
std::optional<int64_t> parseTime(std::string_view s);
// A moment a query names (since, until): as parseTime, but with a space in place of the + of an offset
// (a + in a query is decoded as a space), and only from 1970 to the end of 9999.
std::optional<int64_t> parseQueryTime(std::string_view s);
