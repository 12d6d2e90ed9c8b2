#include "platform/http_multipart.h"

#include <cstdint>

namespace platform {
namespace {

// A header's quoted name: a browser's escapes for the three characters that would end it early.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

bool inAnyPart(const std::vector<formPart>& parts, const std::string& boundary) {
  for (const formPart& p : parts)
    if (p.value.find(boundary) != std::string::npos || p.name.find(boundary) != std::string::npos ||
        p.fileName.find(boundary) != std::string::npos)
      return true;
  return false;
}

// The same sequence of candidates for every body, so a body is the same for the same parts; a
// candidate that occurs in a part is passed over.
std::string boundaryFor(const std::vector<formPart>& parts) {
  uint64_t h = 0x5eed5eed5eed5eedull;
  static const char hex[] = "0123456789abcdef";
  for (;; h = h * 6364136223846793005ull + 1442695040888963407ull) {
    std::string b = "----velqor-";
    for (int i = 60; i >= 0; i -= 4) b += hex[(h >> i) & 15];
    if (!inAnyPart(parts, b)) return b;
  }
}

}  // namespace

multipartBody multipartEncode(const std::vector<formPart>& parts) {
  const std::string boundary = boundaryFor(parts);
  multipartBody out;
  out.contentType = "multipart/form-data; boundary=" + boundary;
  for (const formPart& p : parts) {
    out.body += "--" + boundary + "\r\n";
    out.body += "Content-Disposition: form-data; name=" + quoted(p.name);
    if (!p.fileName.empty()) {
      out.body += "; filename=" + quoted(p.fileName) + "\r\n";
      out.body += "Content-Type: " + (p.contentType.empty() ? std::string("application/octet-stream") : p.contentType);
    }
    out.body += "\r\n\r\n";
    out.body += p.value;
    out.body += "\r\n";
  }
  out.body += "--" + boundary + "--\r\n";
  return out;
}

}  // namespace platform
