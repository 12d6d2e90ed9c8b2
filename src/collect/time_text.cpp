/*
 * Turns seconds since 1970 into UTC text and back. The writers build on each other, from civilOf
 * through utcText and isoUtc to inputText, so a change of layout in utcText reaches them all.
 * parseTime reads fixed positions and then an optional tail, and parseQueryTime repairs a decoded
 * offset before calling it and limits the range.
 */
#include "collect/time_text.h"

#include <chrono>

namespace {

std::string two(int64_t v) {
  return (v < 10 ? "0" : "") + std::to_string(v);
}

struct civil {
  int y;
  unsigned m, d;
  int64_t secs;  // of the day
};

civil civilOf(int64_t t) {
  using namespace std::chrono;
  // Division truncates toward zero, so negative times are shifted first to round down. For -1 this
  // gives day -1 and second 86399, which is 1969-12-31 23:59:59.
  const int64_t days = (t >= 0 ? t : t - 86399) / 86400;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
          t - days * 86400};
}

std::string dateText(const civil& c) {
  return std::to_string(c.y) + "-" + two(c.m) + "-" + two(c.d);
}

// Checks the length before reading, so callers may pass a position past the end. On a false return
// `out` may hold a partial number.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string utcText(int64_t t) {
  const civil c = civilOf(t);
  return dateText(c) + " " + two(c.secs / 3600) + ":" + two(c.secs / 60 % 60) + ":" + two(c.secs % 60);
}

std::string isoUtc(int64_t t) {
  std::string s = utcText(t);
  // Index 10 is the space only when the year has four characters; inputText's cut at 16 rests on
  // the same width.
  s[10] = 'T';
  return s + "Z";
}

std::string inputText(int64_t t) {
  return isoUtc(t).substr(0, 16);
}

std::optional<int64_t> parseTime(std::string_view s) {
  if (s.empty() || s.size() > 40) return std::nullopt;
  // Digits alone are seconds, so "20261215" is not taken as a date. The limit of 12 digits keeps
  // stoll from overflowing.
  if (s.find_first_not_of("0123456789") == std::string_view::npos) {
    if (s.size() > 12) return std::nullopt;
    return std::stoll(std::string(s));
  }
  int y, mo, d, h, mi, sec = 0;
  // The length test must come before the single-character reads, which go up to index 13.
  if (!digits(s, 0, 4, y) || s.size() < 16 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi))
    return std::nullopt;
  size_t pos = 16;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2, sec)) return std::nullopt;
    pos += 3;
  }
  int offset = 0;
  if (pos < s.size() && s[pos] == 'Z') {
    pos++;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // The offset is how far the written clock is ahead of UTC, so it is subtracted at the end:
    // +02:00 is 7200, and 14:03 becomes 12:03 UTC.
    offset = (s[pos] == '-' ? -1 : 1) * (oh * 60 + om) * 60;
    pos += 6;
  }
  // Leftover text makes the whole value invalid.
  if (pos != s.size()) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() refuses dates such as February 30; a leap second written as 60 is refused too.
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return sys_days{date}.time_since_epoch().count() * int64_t{86400} + h * 3600 + mi * 60 + sec - offset;
}

std::optional<int64_t> parseQueryTime(std::string_view s) {
  constexpr int64_t kLast = 253402300799;  // 9999-12-31T23:59:59Z
  std::string t(s);
  // "2026-12-15T18:00 02:00": the offset's sign is the space, after the minutes or the seconds.
  if (t.size() >= 22 && t[t.size() - 6] == ' ' && t.size() - 6 >= 16) t[t.size() - 6] = '+';
  const auto v = parseTime(t);
  // Checked after the offset is applied: 1970-01-01T00:00+02:00 is -7200 and is refused.
  if (!v || *v < 0 || *v > kLast) return std::nullopt;
  return v;
}
