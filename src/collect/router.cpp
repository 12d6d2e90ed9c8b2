/*
 * Matches a request's method and path to a handler and completes the answer. Paths are cut into
 * segments both when a route is added and when a request is looked up, so the two are compared
 * piece by piece. find() picks the route and respond() runs it, while refuse() answers without a
 * handler; both pass through finish() before they log. Nothing here locks, so routes, default
 * headers and loggers must be in place before several threads use the router.
 */
#include "collect/router.h"

#include <algorithm>
#include <array>

namespace {

// A leading slash gives an empty first segment and a trailing one an empty last: "/a/" becomes "",
// "a", "" and so does not match a route added as "/a".
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Eighteen digits stay below 2^63 (about 9.2e18), so an accepted id fits a signed 64-bit integer.
bool runId(std::string_view s) {
  return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool matches(const httpRoute& r, const std::vector<std::string>& path, std::vector<std::string>& captures) {
  if (r.segments.size() != path.size()) return false;
  std::vector<std::string> taken;
  for (size_t i = 0; i < path.size(); i++) {
    if (r.segments[i] == "{id}") {
      if (!runId(path[i])) return false;
      taken.push_back(path[i]);
    } else if (r.segments[i] != path[i]) {
      return false;
    }
  }
  // Handed over only on a full match, so a route that fails halfway leaves the caller's captures
  // as they were.
  captures = std::move(taken);
  return true;
}

std::string errorBody(const std::string& why) {
  return "{\"error\": \"" + why + "\"}\n";
}

}  // namespace

bool knownMethod(std::string_view method) {
  static constexpr std::array<std::string_view, 7> kKnown = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
  return std::find(kKnown.begin(), kKnown.end(), method) != kKnown.end();
}

void httpRouter::get(const std::string& path, httpHandler h) {
  routes_.push_back({"GET", segmentsOf(path), 0, std::move(h)});
}

void httpRouter::post(const std::string& path, size_t bodyLimit, httpHandler h) {
  routes_.push_back({"POST", segmentsOf(path), bodyLimit, std::move(h)});
}

void httpRouter::setDefaultHeaders(httpFields all, httpFields secure) {
  defaults_ = std::move(all);
  secureDefaults_ = std::move(secure);
}

void httpRouter::setLogger(httpLogger answers, std::function<void(const std::string&)> notes) {
  log_ = std::move(answers);
  note_ = std::move(notes);
}

const httpRoute* httpRouter::find(std::string_view method, std::string_view path,
                                  std::vector<std::string>& captures) const {
  if (path.empty() || path[0] != '/') return nullptr;
  const std::string_view wanted = method == "HEAD" ? "GET" : method;
  const std::vector<std::string> segments = segmentsOf(path);
  // The first match in the order of adding wins.
  for (const auto& r : routes_)
    if (r.method == wanted && matches(r, segments, captures)) return &r;
  return nullptr;
}

httpResponse httpRouter::respond(const httpRoute* route, const httpRequest& req) const {
  httpResponse res;
  if (!route) {
    res.status = 404;
  } else {
    try {
      route->handler(req, res);
    } catch (...) {
      if (note_) note_("a request to " + req.path + " failed inside the server");
      // Starts afresh, so headers or half a body set before the throw do not leak into the 500.
      res = httpResponse();
      res.status = 500;
      res.setContent(errorBody("internal error"), "application/json");
    }
  }
  finish(req, res);
  if (log_) log_(req.method, req.path, res.status);
  return res;
}

httpResponse httpRouter::refuse(const httpRequest& req, int status, const std::string& why) const {
  httpResponse res;
  res.status = status;
  if (!why.empty()) res.setContent(errorBody(why), "application/json");
  finish(req, res);
  if (log_ && !req.method.empty()) log_(req.method, req.path, res.status);
  return res;
}

void httpRouter::finish(const httpRequest& req, httpResponse& res) const {
  // Defaults only fill gaps: a header the handler set stays, and a name in both lists keeps its
  // value from defaults_.
  for (const auto& [name, value] : defaults_)
    if (!res.hasHeader(name)) res.setHeader(name, value);
  if (req.secure)
    for (const auto& [name, value] : secureDefaults_)
      if (!res.hasHeader(name)) res.setHeader(name, value);
  // Runs last, so a bare status still gets a body: a 404 without one becomes {"error": "404"}.
  if (res.status >= 400 && res.body.empty()) res.setContent(errorBody(std::to_string(res.status)), "application/json");
}
