/*
 * Makes the collector's secrets and picks them out of request headers. A new token is random bytes
 * written in hexadecimal, and its hash is what the store is asked about. The header parsers keep
 * no state and answer malformed input with empty fields, so callers check the scheme before using
 * the secret.
 */
#include "collect/credentials.h"

#include <openssl/evp.h>

#include <array>
#include <vector>

#include "base/text.h"
#include "platform/random.h"
#include "platform/sha256.h"

namespace {

std::string hex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view s) {
  // Base64 comes in groups of four characters, each giving up to three bytes. The cap also keeps
  // the size well within the int that EVP_DecodeBlock takes.
  if (s.empty() || s.size() % 4 != 0 || s.size() > 4096) return std::nullopt;
  std::vector<unsigned char> out(s.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding's bytes as zeros.
  size_t len = static_cast<size_t>(n);
  // For "YTo=" the decoder reports 3 bytes; the one '=' takes len down to 2, which leaves "a:".
  for (size_t i = s.size(); i > 0 && s[i - 1] == '=' && len > 0; i--) len--;
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

}  // namespace

std::optional<std::string> newToken() {
  std::array<unsigned char, 32> bytes{};
  if (!platform::secureRandom(bytes.data(), bytes.size())) return std::nullopt;
  return hex(bytes.data(), bytes.size());
}

std::string tokenHash(std::string_view token) {
  return platform::sha256Hex(token);
}

authHeader parseAuthorization(std::string_view header) {
  const std::string h = text::trim(header);
  const size_t space = h.find(' ');
  if (space == std::string::npos) return {};
  const std::string scheme = text::asciiLower(h.substr(0, space));
  const std::string value = text::trim(h.substr(space + 1));
  if (value.empty()) return {};
  if (scheme == "bearer") return {scheme, {}, value};
  if (scheme != "basic") return {};
  const auto decoded = base64Decode(value);
  if (!decoded) return {};
  // The first colon ends the user, so a password may contain more: "a:b:c" gives user a and secret
  // b:c.
  const size_t colon = decoded->find(':');
  if (colon == std::string::npos) return {};
  return {scheme, decoded->substr(0, colon), decoded->substr(colon + 1)};
}

std::string cookieValue(std::string_view header, std::string_view name) {
  for (const auto& part : text::split(header, ';')) {
    const std::string p = text::trim(part);
    const size_t eq = p.find('=');
    // The first cookie of exactly this name wins, and its value may itself contain '='.
    if (eq != std::string::npos && std::string_view(p).substr(0, eq) == name) return p.substr(eq + 1);
  }
  return {};
}
