// The collector's secrets: reporter and viewer tokens and session ids are 32 random bytes, written as 64
// hexadecimal digits; only their SHA-256 is ever stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A new token from the system's random source; nothing when it has none to give.
std::optional<std::string> newToken();
// The SHA-256 of a token in hexadecimal, as the store keys it.
std::string tokenHash(std::string_view token);

// What an Authorization header carries.
struct authHeader {
  std::string scheme;  // "bearer" or "basic", lower case; empty when the header is missing or malformed
  std::string user;    // Basic only
  std::string secret;  // the bearer token, or the Basic password
};
authHeader parseAuthorization(std::string_view header);

// The value of one cookie in a Cookie header; empty when it is not there.
std::string cookieValue(std::string_view header, std::string_view name);
