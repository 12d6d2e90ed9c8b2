#include "update/check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/text.h"
#include "base/version.h"
#include "build_defaults.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/sha256.h"

namespace {

// A decimal integer with an optional sign; anything else is 0, and values beyond int64 are clamped.
int64_t partValue(std::string_view raw) {
  std::string p = text::trim(raw);
  size_t i = 0;
  bool neg = false;
  if (i < p.size() && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  if (i == p.size()) return 0;
  // Magnitudes are gathered up to 2^63 (the size of the smallest int64); past that the part is clamped.
  constexpr uint64_t cap = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t v = 0;
  bool over = false;
  for (; i < p.size(); i++) {
    if (p[i] < '0' || p[i] > '9') return 0;
    auto d = static_cast<uint64_t>(p[i] - '0');
    if (over || v > (cap - d) / 10)
      over = true;
    else
      v = v * 10 + d;
  }
  if (neg) return (over || v == cap) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
  return (over || v == cap) ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(v);
}

std::vector<std::string> versionFields(std::string_view body) {
  return text::fields(text::trim(body));
}

updateInfo failure(std::string error) {
  updateInfo r;
  r.error = std::move(error);
  return r;
}

}  // namespace

int verCmp(std::string_view a, std::string_view b) {
  std::vector<std::string> pa = text::split(text::trim(a), '.');
  std::vector<std::string> pb = text::split(text::trim(b), '.');
  for (size_t i = 0; i < pa.size() || i < pb.size(); i++) {
    int64_t x = i < pa.size() ? partValue(pa[i]) : 0;
    int64_t y = i < pb.size() ? partValue(pb[i]) : 0;
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

updateTrust buildTrust() {
  updateTrust t;
  if (auto raw = text::hexBytes(buildDefaults::updatePublicKey); raw && raw->size() == 64) {
    t.key.emplace();
    std::copy(raw->begin(), raw->end(), t.key->begin());
  }
  t.ownSHA = [] {
    platform::pathResult self = platform::exePath();
    if (!self.error.empty()) return std::string();
    auto image = platform::readFile(self.path);
    return image ? platform::sha256Hex(*image) : std::string();
  };
  return t;
}

std::string signedText(std::string_view versionField, std::string_view hashField) {
  return "velqor-update\n" + std::string(versionField) + "\n" + text::asciiLower(hashField) + "\n";
}

std::string signatureError(std::string_view body, const platform::p256Key& key) {
  std::vector<std::string> f = versionFields(body);
  auto raw = f.size() >= 3 ? text::hexBytes(f[2]) : std::nullopt;
  if (!raw || raw->size() != 64) return "update signature missing";
  platform::p256Signature sig;
  std::copy(raw->begin(), raw->end(), sig.begin());
  return platform::verifyP256(key, signedText(f[0], f[1]), sig) ? "" : "update signature invalid";
}

updateInfo parseVersionText(std::string_view body) {
  updateInfo r;
  std::vector<std::string> f = versionFields(body);
  if (f.empty()) {
    r.error = "version.txt is empty";
    return r;
  }
  // Shown in the status line: nothing in it may turn the line around or hide part of it.
  r.version = text::printable(f[0]);
  if (!r.version.empty() && r.version[0] == 'v') r.version.erase(0, 1);
  if (f.size() >= 2 && f[1].size() == 64) r.sha = text::asciiLower(f[1]);
  r.newer = verCmp(appVersion, r.version) == -1;
  return r;
}

updateInfo checkUpdate(const std::string& baseURL, std::chrono::milliseconds limit, const updateTrust& trust) {
  updateInfo r;
  if (baseURL.empty()) {
    r.error = "no update URL configured";
    return r;
  }
  auto until = std::chrono::steady_clock::now() + limit;
  platform::httpRequest req;
  req.url = baseURL + "/version.txt";
  req.bodyLimit = kVersionFileLimit;
  platform::httpOpenResult open = platform::httpOpen(req, until);
  if (!open.response) {
    r.error = shortNetErr(open.error);
    return r;
  }
  platform::httpResponse& resp = *open.response;
  if (resp.status() != 200) {
    r.error = "server replied HTTP " + std::to_string(resp.status()) + " for version.txt";
    return r;  // the response closes the body without reading it
  }
  std::string body;
  platform::netError err;
  if (!platform::readRest(resp, body, err)) {  // reads stop at the request's 4096-byte limit
    r.error = "could not read version.txt: " + shortNetErr(err);
    return r;
  }
  updateInfo info = parseVersionText(body);
  if (!info.error.empty()) return info;
  if (trust.key) {
    // Nothing unsigned is offered for download once the build holds a key.
    if (std::string err = signatureError(body, *trust.key); !err.empty()) return failure(err);
  }
  // A site that offers this very file under a higher version would have it installed and
  // restarted at every start, for ever.
  if (info.newer && !info.sha.empty() && trust.ownSHA && info.sha == trust.ownSHA())
    return failure("version.txt offers v" + info.version + ", but its file is this build");
  return info;
}
