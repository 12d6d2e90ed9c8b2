// Asking the update site which build is current, and the two helpers the update code shares.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct updateInfo {
  std::string version;  // as version.txt names it, one leading "v" removed; empty on error
  std::string sha;      // 64 lower-case hex digits, or empty when the file gives none usable
  bool newer = false;   // version is greater than appVersion
  std::string error;    // empty on success
};

inline constexpr std::chrono::milliseconds kCheckLimit{15000};
inline constexpr size_t kVersionFileLimit = 4096;

// Fetches baseURL + "/version.txt" under an overall time limit and reads it.
updateInfo checkUpdate(const std::string& baseURL, std::chrono::milliseconds limit = kCheckLimit);
// The fields of a version.txt text (already cut to its first 4096 bytes).
updateInfo parseVersionText(std::string_view body);
// -1, 0 or 1 as dotted version a is smaller than, equal to or greater than b.
int verCmp(std::string_view a, std::string_view b);
// A short status-line text for a network failure message.
std::string shortNetErr(std::string_view message);
