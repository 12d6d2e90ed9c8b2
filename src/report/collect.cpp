#include "report/collect.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "config/settings.h"
#include "platform/files.h"
#include "platform/http.h"

namespace {

constexpr auto kPostLimit = std::chrono::seconds(20);
// How long one run spends on the spool: what is left waits for the next run.
constexpr auto kSpoolPassLimit = std::chrono::seconds(60);
constexpr size_t kRefusalLimit = 4096;

std::string scrub(std::string s, const std::string& token) {
  return token.empty() ? s : text::replaceAll(s, token, "<token>");
}

bool taken(const postAnswer& a) {
  return a.status == 201 || a.status == 200;  // 200: the collector had it already
}

// A refusal of the document itself: posting it again would be refused again.
bool refusedForGood(const postAnswer& a) {
  return a.status == 400 || a.status == 413 || a.status == 415 || a.status == 422;
}

std::string why(const postAnswer& a, const std::string& token) {
  if (a.status == 0) return scrub(a.error, token);
  // The token out first: a cut could leave a piece of it that no longer matches.
  std::string reason = scrub(text::trim(text::printable(a.body)), token);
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

// The state folder (when it is the program's own) and its spool made ready for a document: empty, or
// why not.
std::string prepareSpool(const stateFolder& state) {
  if (!state.error.empty()) return state.error;
  if (state.own)
    if (std::string e = platform::makePrivateFolder(state.path); !e.empty()) return e;
  return platform::makePrivateFolder(spoolOf(state));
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
  const std::string path = platform::joinPath(folder, spoolName());
  const std::string part = path + ".part";
  if (std::string e = platform::writeFile(part, document, 0600); !e.empty()) return e;
  if (std::string e = platform::renameFile(part, path); !e.empty()) return e;
  std::vector<std::string> names = spooled(folder);
  for (size_t i = 0; i + kSpoolLimit < names.size(); i++) platform::removeFile(platform::joinPath(folder, names[i]));
  return {};
}

}  // namespace

postAnswer postDocument(const std::string& url, const std::string& token, const std::string& document) {
  // The settings refuse such a URL at start; asked again here, before any connection, because the
  // token goes wherever this request goes.
  if (const std::string problem = collectURLProblem(url); !problem.empty()) return {0, problem, ""};
  platform::httpRequest req;
  req.method = "POST";
  req.url = url;
  req.contentType = "application/json";
  req.authorization = token.empty() ? "" : "Bearer " + token;
  req.body = document;
  req.bodyLimit = kRefusalLimit;
  req.followRedirects = false;  // the token goes to the collector and nowhere else
  // Plain HTTP is allowed only to this computer: straight there, never through a proxy.
  req.direct = text::asciiLower(url).starts_with("http://");
  postAnswer a;
  platform::httpOpenResult open = platform::httpOpen(req, std::chrono::steady_clock::now() + kPostLimit);
  if (!open.response) {
    a.error = platform::shortNetErr(open.error);
    return a;
  }
  a.status = open.response->status();
  if (!taken(a)) {
    platform::netError ignored;  // a failed read keeps what arrived
    platform::readRest(*open.response, a.body, ignored);
  }
  open.response->close();
  return a;
}

std::string collectReport(const std::string& document, const collectorLink& link) {
  if (link.url.empty()) return {};
  const auto post = link.post ? link.post : postDocument;
  const postAnswer a = post(link.url, link.token, document);
  std::string failure;
  if (!taken(a)) {
    failure = why(a, link.token);
    if (refusedForGood(a)) return failure + "; the report was refused and is not kept";
    if (std::string e = keep(document, link.state); !e.empty())
      return failure + "; the report could not be kept (" + e + ")";
    return failure + "; the report is kept and sent again after the next run";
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
    const postAnswer again = post(link.url, link.token, *kept);
    if (!taken(again) && !refusedForGood(again)) break;
    platform::removeFile(path);
  }
  return {};
}
