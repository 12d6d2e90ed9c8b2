/*
 * Looks up and edits the name/value lists of a request and an answer, and decodes URL-encoded text
 * into such lists. A lookup scans from the front, so the first of several equal names wins; header
 * names ignore ASCII case, parameter names do not. parseQuery splits on & and = before
 * percentDecode runs, so an encoded %26 or %3D stays inside its name or value.
 */
#include "collect/http_message.h"

#include <algorithm>

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Header names are matched in any case.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The pointer leads into the caller's list and holds only until that list changes; null tells an
// absent name from an empty value.
const std::string* find(const httpFields& fields, std::string_view name, bool anyCase) {
  for (const auto& [k, v] : fields)
    if (anyCase ? sameName(k, name) : k == name) return &v;
  return nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string httpRequest::header(std::string_view name) const {
  const std::string* v = find(headers, name, true);
  return v ? *v : std::string();
}

bool httpRequest::hasHeader(std::string_view name) const {
  return find(headers, name, true) != nullptr;
}

std::string httpRequest::param(std::string_view name) const {
  const std::string* v = find(params, name, false);
  return v ? *v : std::string();
}

void httpResponse::setHeader(std::string name, std::string value) {
  for (auto& [k, v] : headers)
    if (sameName(k, name)) {
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

bool httpResponse::hasHeader(std::string_view name) const {
  return find(headers, name, true) != nullptr;
}

void httpResponse::setContent(std::string content, std::string type) {
  body = std::move(content);
  setHeader("Content-Type", std::move(type));
}

void httpResponse::redirect(std::string location, int code) {
  status = code;
  setHeader("Location", std::move(location));
}

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    // Both digits must lie inside the text: "%41" (size 3, 2 < 3) gives 4 * 16 + 1 = 65, an A,
    // while "%4" fails 2 < 2 and is copied.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

void parseQuery(std::string_view s, httpFields& out) {
  while (!s.empty()) {
    const size_t amp = s.find('&');
    const std::string_view part = s.substr(0, amp);
    s = amp == std::string_view::npos ? std::string_view() : s.substr(amp + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    // Only the first = splits, so a=b=c gives a and b=c; without one, substr(0, npos) takes the
    // whole part as the name.
    out.emplace_back(percentDecode(part.substr(0, eq), true),
                     eq == std::string_view::npos ? std::string() : percentDecode(part.substr(eq + 1), true));
  }
}
