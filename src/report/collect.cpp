#include "report/collect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "config/settings.h"
#include "platform/files.h"
#include "platform/http.h"
#include "report/run_json.h"

namespace {

constexpr auto kPostLimit = std::chrono::seconds(20);
// How long one run spends on the spool: what is left waits for the next run.
constexpr auto kSpoolPassLimit = std::chrono::seconds(60);
constexpr size_t kRefusalLimit = 4096;

// The credentials a text must never show: the reporter token (set by hand or enrolled) and the key.
struct secrets {
  std::string token;
  std::string key;
};

std::string scrub(std::string s, const secrets& hidden) {
  if (!hidden.token.empty()) s = text::replaceAll(s, hidden.token, "<token>");
  if (!hidden.key.empty()) s = text::replaceAll(s, hidden.key, "<key>");
  return s;
}

bool taken(const postAnswer& a) {
  return a.status == 201 || a.status == 200;  // 200: the collector had it already
}

// A refusal of the document itself: posting it again would be refused again.
bool refusedForGood(const postAnswer& a) {
  return a.status == 400 || a.status == 413 || a.status == 415 || a.status == 422;
}

std::string why(const postAnswer& a, const secrets& hidden) {
  if (a.status == 0) return scrub(a.error, hidden);
  // The secrets out first: a cut could leave a piece of one that no longer matches.
  std::string reason = scrub(text::trim(text::printable(a.body)), hidden);
  if (reason.size() > 120) reason = text::cutBytes(reason, 120);
  return "collector HTTP " + std::to_string(a.status) + (reason.empty() ? "" : ": " + reason);
}

// Spooled names sort as they were kept: the time in nanoseconds, fixed width, then a counter.
std::string spoolName() {
  static unsigned counter = 0;
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  char name[64];
  std::snprintf(name, sizeof name, "%020lld-%04u.json", static_cast<long long>(now), counter++ % 10000);
  return name;
}

std::string spoolOf(const stateFolder& state) {
  return platform::joinPath(state.path, kSpoolFolder);
}

std::string tokenFileOf(const stateFolder& state) {
  return platform::joinPath(state.path, kReporterTokenFile);
}

// The state folder made ready for use (made and checked when it is the program's own): empty, or why not.
std::string prepareState(const stateFolder& state) {
  if (!state.error.empty()) return state.error;
  return state.own ? platform::makePrivateFolder(state.path) : "";
}

// The state folder and its spool made ready for a document: empty, or why not.
std::string prepareSpool(const stateFolder& state) {
  if (std::string e = prepareState(state); !e.empty()) return e;
  return platform::makePrivateFolder(spoolOf(state));
}

// A file written whole or not at all, for this user's eyes only.
std::string writePrivate(const std::string& path, const std::string& data) {
  const std::string part = path + ".part";
  if (std::string e = platform::writeFile(part, data, 0600); !e.empty()) return e;
  return platform::renameFile(part, path);
}

// Whether what the spool holds may be read: nothing is sent from a folder someone else could have filled.
bool spoolFit(const stateFolder& state) {
  if (!state.error.empty()) return false;
  if (state.own && !platform::privateFolderProblem(state.path).empty()) return false;
  return platform::privateFolderProblem(spoolOf(state)).empty();
}

std::vector<std::string> spooled(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& n : platform::fileNames(folder))
    if (n.ends_with(".json")) names.push_back(n);
  return names;
}

// Keeps the document, for this user's eyes only; the oldest go beyond the limit. Empty on success, else
// why it could not be kept.
std::string keep(const std::string& document, const stateFolder& state) {
  if (std::string e = prepareSpool(state); !e.empty()) return e;
  const std::string folder = spoolOf(state);
  if (std::string e = writePrivate(platform::joinPath(folder, spoolName()), document); !e.empty()) return e;
  std::vector<std::string> names = spooled(folder);
  for (size_t i = 0; i + kSpoolLimit < names.size(); i++) platform::removeFile(platform::joinPath(folder, names[i]));
  return {};
}

// Why the document was not delivered, once it is kept (or could not be).
std::string undelivered(const std::string& failure, const std::string& document, const stateFolder& state) {
  if (std::string e = keep(document, state); !e.empty()) return failure + "; the report could not be kept (" + e + ")";
  return failure + "; the report is kept and sent again after the next run";
}

// A reporter token as the collector makes them: 64 hexadecimal digits.
bool isToken(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The token of an enrollment's answer, {"token": "<64 hex>"}; empty when it holds none.
std::string tokenInAnswer(const std::string& body) {
  const auto skipSpace = [&](size_t at) { return body.find_first_not_of(" \t\r\n", at); };
  size_t at = skipSpace(0);
  if (at == std::string::npos || body[at] != '{') return "";
  for (size_t key = body.find("\"token\"", at); key != std::string::npos; key = body.find("\"token\"", key + 1)) {
    size_t v = skipSpace(key + 7);
    if (v == std::string::npos || body[v] != ':') continue;
    v = skipSpace(v + 1);
    if (v == std::string::npos || body[v] != '"') continue;
    const size_t end = body.find('"', v + 1);
    if (end == std::string::npos) return "";
    const std::string value = body.substr(v + 1, end - v - 1);
    return isToken(value) ? value : "";
  }
  return "";
}

std::string enrollmentBody(const collectorLink& link) {
  std::string body;
  const auto add = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    body += (body.empty() ? "{" : ", ") + jsonString(name) + ": " + jsonString(value);
  };
  add("program", link.program);
  add("version", link.version);
  // The collector takes a label of 1 to 255 bytes, as in the documents.
  add("reporter", text::cutBytes(text::trim(link.reporter), 255));
  return body.empty() ? "{}" : body + "}";
}

// The reporter token to post with: the one set by hand, else the enrolled one kept in the state folder,
// else one the collector gives for the enrollment key now (and kept for the runs to come).
struct reporterToken {
  std::string token;
  bool enrolled = false;
  std::string failure;         // why there is none
  bool stateUnusable = false;  // the failure is the state folder's: nothing can be kept there either
};

reporterToken tokenFor(const collectorLink& link, const postFn& post) {
  if (!link.token.empty() || link.enrollKey.empty()) return {link.token, false, "", false};
  if (std::string e = prepareState(link.state); !e.empty()) return {"", false, e, true};
  const std::string file = tokenFileOf(link.state);
  if (const auto kept = platform::readFile(file))
    if (const std::string t = text::trim(*kept); isToken(t)) return {t, true, "", false};
  const postAnswer a = post(enrollURL(link.url), link.enrollKey, enrollmentBody(link));
  if (a.status != 201) return {"", false, "enrollment: " + why(a, {"", link.enrollKey}), false};
  const std::string token = tokenInAnswer(a.body);
  if (token.empty()) return {"", false, "enrollment: the collector's answer holds no token", false};
  if (std::string e = writePrivate(file, token + "\n"); !e.empty())
    return {"", false, "enrollment: the token could not be kept (" + e + ")", false};
  return {token, true, "", false};
}

}  // namespace

std::string enrollURL(const std::string& collectURL) {
  const size_t scheme = collectURL.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t pathStart = std::min(collectURL.find_first_of("/?#", authority), collectURL.size());
  const size_t pathEnd = std::min(collectURL.find_first_of("?#", pathStart), collectURL.size());
  const std::string origin = collectURL.substr(0, pathStart);
  const std::string path = collectURL.substr(pathStart, pathEnd - pathStart);
  if (path.ends_with("/reports")) return origin + path.substr(0, path.size() - 7) + "enroll";
  return origin + "/v1/enroll";
}

postAnswer postDocument(const std::string& url, const std::string& credential, const std::string& document) {
  // The settings refuse such a URL at start; asked again here, before any connection, because the
  // token goes wherever this request goes.
  if (const std::string problem = collectURLProblem(url); !problem.empty()) return {0, problem, ""};
  platform::httpRequest req;
  req.method = "POST";
  req.url = url;
  req.contentType = "application/json";
  req.authorization = credential.empty() ? "" : "Bearer " + credential;
  req.body = document;
  req.bodyLimit = kRefusalLimit;
  req.followRedirects = false;  // the credential goes to the collector and nowhere else
  // Plain HTTP is allowed only to this computer: straight there, never through a proxy.
  req.direct = text::asciiLower(url).starts_with("http://");
  postAnswer a;
  platform::httpOpenResult open = platform::httpOpen(req, std::chrono::steady_clock::now() + kPostLimit);
  if (!open.response) {
    a.error = platform::shortNetErr(open.error);
    return a;
  }
  a.status = open.response->status();
  platform::netError ignored;  // a failed read keeps what arrived
  platform::readRest(*open.response, a.body, ignored);
  open.response->close();
  return a;
}

std::string collectReport(const std::string& document, const collectorLink& link) {
  if (link.url.empty()) return {};
  const postFn post = link.post ? link.post : postDocument;
  const reporterToken t = tokenFor(link, post);
  if (t.stateUnusable) return "the report was not sent and could not be kept (" + t.failure + ")";
  if (!t.failure.empty()) return undelivered(t.failure, document, link.state);
  const secrets hidden{t.token, link.enrollKey};
  const postAnswer a = post(link.url, t.token, document);
  if (!taken(a)) {
    std::string failure = why(a, hidden);
    if (refusedForGood(a)) return failure + "; the report was refused and is not kept";
    if (a.status == 401 && t.enrolled) {
      // The collector no longer knows this installation's token: the next run asks for a new one.
      platform::removeFile(tokenFileOf(link.state));
      failure += "; the enrolled token is dropped and the next run enrolls again";
    }
    return undelivered(failure, document, link.state);
  }
  // The collector answers: what waits in the spool goes now, oldest first, until one is not taken or
  // the pass has taken long enough.
  if (!spoolFit(link.state)) return {};
  const auto until = std::chrono::steady_clock::now() + kSpoolPassLimit;
  const std::string folder = spoolOf(link.state);
  for (const std::string& name : spooled(folder)) {
    if (std::chrono::steady_clock::now() >= until) break;
    const std::string path = platform::joinPath(folder, name);
    const auto kept = platform::readFile(path);
    if (!kept) continue;
    const postAnswer again = post(link.url, t.token, *kept);
    if (!taken(again) && !refusedForGood(again)) break;
    platform::removeFile(path);
  }
  return {};
}
