#include <cstdint>

#include "platform/http.h"

namespace platform {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

std::string escape(const std::string& s, bool form) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c) || (!form && c == ':')) {
      out += ch;
    } else if (form && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string queryEscape(const std::string& s) {
  return escape(s, true);
}

std::string pathEscape(const std::string& s) {
  return escape(s, false);
}

bool readRest(httpResponse& resp, std::string& into, netError& error) {
  char buf[16384];
  for (;;) {
    httpReadResult got = resp.read(buf, sizeof buf);
    if (got.failed) {
      error = got.error;
      return false;
    }
    if (got.end) return true;
    into.append(buf, got.count);
  }
}

std::string formEncode(const std::map<std::string, std::string>& form) {
  std::string out;
  for (const auto& [k, v] : form) {
    if (!out.empty()) out += '&';
    out += queryEscape(k);
    out += '=';
    out += queryEscape(v);
  }
  return out;
}

}  // namespace platform
