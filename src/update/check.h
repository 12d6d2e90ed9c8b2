// Asking the update site which build is current, and the two helpers the update code shares.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/signature.h"

struct updateInfo {
  std::string version;  // as version.txt names it, one leading "v" removed; empty on error
  std::string sha;      // 64 lower-case hex digits, or empty when the file gives none usable
  bool newer = false;   // version is greater than appVersion
  std::string error;    // empty on success
};

inline constexpr std::chrono::milliseconds kCheckLimit{15000};
inline constexpr size_t kVersionFileLimit = 4096;

// What the check trusts besides the site. The build's own: its public key (none in the repository's
// build) and its own executable file.
struct updateTrust {
  // When set, version.txt must carry a third field, the signature of its first two.
  std::optional<platform::p256Key> key;
  // The SHA-256 of the running executable (lower-case hex), or "" when it cannot be read.
  std::function<std::string()> ownSHA;
};
updateTrust buildTrust();

// Fetches baseURL + "/version.txt" under an overall time limit and reads it.
updateInfo checkUpdate(const std::string& baseURL, std::chrono::milliseconds limit = kCheckLimit,
                       const updateTrust& trust = buildTrust());
// "" when the third field of a version.txt text is a signature of its first two by the key, else
// "update signature missing" or "update signature invalid".
std::string signatureError(std::string_view body, const platform::p256Key& key);
// The text that is signed: "velqor-update\n" + the version field as served + "\n" + the hash field
// in lower case + "\n".
std::string signedText(std::string_view versionField, std::string_view hashField);
// The fields of a version.txt text (already cut to its first 4096 bytes).
updateInfo parseVersionText(std::string_view body);
// -1, 0 or 1 as dotted version a is smaller than, equal to or greater than b.
int verCmp(std::string_view a, std::string_view b);
// A short status-line text for a network failure (the platform's, which the collector's posts share).
using platform::shortNetErr;
