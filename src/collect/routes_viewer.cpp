// The viewers' routes: sign in and out, the page (/, /runs, /runs/ID), the JSON API (/v1/onsets,
// /v1/runs, /v1/runs/ID, /v1/hourly) and the page's script and style.
#include <charconv>

#include "collect/api_json.h"
#include "collect/credentials.h"
#include "collect/pages.h"
#include "collect/routes.h"
#include "collect/run_text.h"
#include "collect/time_text.h"
#include "page_css_text.h"
#include "page_js_text.h"

void sendJson(httpResponse& res, int status, const std::string& body) {
  res.status = status;
  res.setContent(body, "application/json");
}

namespace {

constexpr char kSessionCookie[] = "velqor_session";
// Over HTTPS (to this server or to a trusted proxy in front) the cookie is Secure, and its name has the
// __Host- prefix: a browser keeps such a cookie only when it is Secure, for the whole site and set by
// this very host, so neither plain HTTP nor another host of the domain can plant a session.
constexpr char kSecureSessionCookie[] = "__Host-velqor_session";
constexpr int64_t kSessionSeconds = 12 * 3600;
constexpr int64_t kDefaultWindow = 24 * 3600;
// The longest window a page or the API reads: a longer one costs the database more than anyone reads.
constexpr int64_t kMaxWindow = 31 * 86400;
constexpr int64_t kMaxRuns = 1000;

std::string cookieName(const httpRequest& req) {
  return req.secure ? kSecureSessionCookie : kSessionCookie;
}

struct viewerCheck {
  std::optional<credential> viewer;
  std::string error;  // the database's, when it could not say
};

// The session cookie; for the API also a viewer's token as a Bearer token or as the password of Basic.
viewerCheck viewerOf(const httpRequest& req, routeContext& ctx, bool api) {
  viewerCheck out;
  const std::string session = cookieValue(req.header("Cookie"), cookieName(req));
  if (!session.empty()) {
    auto r = ctx.store.sessionViewer(tokenHash(session), nowSeconds());
    out.error = r.error;
    out.viewer = r.value;
    if (out.viewer || !out.error.empty()) return out;
  }
  if (!api) return out;
  const authHeader auth = parseAuthorization(req.header("Authorization"));
  if (auth.scheme.empty()) return out;
  auto r = ctx.store.credentialByHash(credentialKind::viewer, tokenHash(auth.secret),
                                      auth.scheme == "basic" ? auth.user : std::string());
  // Basic names its user, and the token must be that user's; an empty name would check no name at all.
  if (auth.scheme == "basic" && auth.user.empty()) r.value.reset();
  out.error = r.error;
  out.viewer = r.value;
  return out;
}

void sendPage(httpResponse& res, int status, const std::string& page) {
  res.status = status;
  res.setContent(page, "text/html; charset=utf-8");
}

// Forms come only from our own page: a request another site's page made is refused. The session cookie
// is SameSite=Strict as well, so such a request would not carry it anyway; the check also covers the
// sign-in form, which has no session yet. Browsers say where a request comes from in Sec-Fetch-Site;
// a client without it is judged by Origin, and one with neither (curl) is no browser to be misled.
bool sameOrigin(const httpRequest& req) {
  const std::string site = req.header("Sec-Fetch-Site");
  if (!site.empty()) return site == "same-origin" || site == "none";
  const std::string origin = req.header("Origin");
  if (origin.empty()) return true;
  return origin == std::string(req.secure ? "https://" : "http://") + req.header("Host");
}

struct windowParse {
  timeWindow window;
  std::string error;
};

// The window of since and until (at most 31 days); a day up to now when neither is given, a day up to
// until when only it is.
windowParse windowOf(const httpRequest& req) {
  windowParse out;
  std::optional<int64_t> since, until;
  for (const char* name : {"since", "until"}) {
    const std::string v = req.param(name);
    if (v.empty()) continue;
    const auto t = parseQueryTime(v);
    if (!t) {
      out.error = std::string(name) + " is no time: use 2026-12-15T14:00 (UTC), an offset such as +02:00, or seconds";
      return out;
    }
    (name[0] == 's' ? since : until) = t;
  }
  out.window.until = until.value_or(nowSeconds() + 1);
  out.window.since = since.value_or(out.window.until - kDefaultWindow);
  if (out.window.until <= out.window.since)
    out.error = "until must be after since";
  else if (out.window.until - out.window.since > kMaxWindow)
    out.error = "since and until are more than 31 days apart";
  return out;
}

runFilter filterOf(const httpRequest& req, timeWindow w) {
  runFilter f;
  f.reporter = req.param("reporter");
  f.target = req.param("target");
  f.verdict = req.param("verdict");
  f.window = w;
  const std::string limit = req.param("limit");
  int64_t n = 0;
  if (!limit.empty() && std::from_chars(limit.data(), limit.data() + limit.size(), n).ec == std::errc() && n > 0)
    f.limit = std::min(n, kMaxRuns);
  return f;
}

std::optional<int64_t> idOf(const httpRequest& req) {
  int64_t id = 0;
  const std::string& s = req.captures.at(0);
  if (std::from_chars(s.data(), s.data() + s.size(), id).ec != std::errc()) return std::nullopt;
  return id;
}

std::string sessionCookie(const httpRequest& req, const std::string& value, int64_t maxAge) {
  return cookieName(req) + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; SameSite=Strict" +
         (req.secure ? "; Secure" : "");
}

constexpr char kUnavailable[] = "The database is unavailable; try again in a moment.";

}  // namespace

void addViewerRoutes(httpRouter& router, routeContext& ctx) {
  router.get("/static/page.js", [](const httpRequest&, httpResponse& res) {
    res.setHeader("Cache-Control", "max-age=300");
    res.setContent(kPageJsText, "text/javascript; charset=utf-8");
  });
  router.get("/static/page.css", [](const httpRequest&, httpResponse& res) {
    res.setHeader("Cache-Control", "max-age=300");
    res.setContent(kPageCssText, "text/css; charset=utf-8");
  });

  router.get("/favicon.ico", [](const httpRequest&, httpResponse& res) { res.status = 204; });
  router.get("/login", [](const httpRequest&, httpResponse& res) { sendPage(res, 200, loginPage("")); });
  router.post("/login", kFormBytes, [&ctx](const httpRequest& req, httpResponse& res) {
    if (!sameOrigin(req))
      return sendPage(res, 403, loginPage("This form is only taken from this site's own page."));
    const std::string user = req.param("user"), token = req.param("token");
    const auto found = ctx.store.credentialByHash(credentialKind::viewer, tokenHash(token), user);
    if (!found.error.empty()) return sendPage(res, 503, loginPage(kUnavailable));
    if (user.empty() || !found.value) return sendPage(res, 401, loginPage("The user name or the token is wrong."));
    const auto session = newToken();
    const int64_t now = nowSeconds();
    const std::string error =
        session ? ctx.store.addSession(tokenHash(*session), found.value->id, now + kSessionSeconds, now)
                : "no random bytes";
    if (!error.empty()) {
      logLine("sign-in failed: " + error);
      return sendPage(res, 503, loginPage(kUnavailable));
    }
    logLine("viewer " + found.value->name + " signed in");
    res.setHeader("Set-Cookie", sessionCookie(req, *session, kSessionSeconds));
    res.redirect("/", 303);
  });
  router.post("/logout", kFormBytes, [&ctx](const httpRequest& req, httpResponse& res) {
    if (!sameOrigin(req))
      return sendPage(res, 403, loginPage("This form is only taken from this site's own page."));
    const std::string session = cookieValue(req.header("Cookie"), cookieName(req));
    if (!session.empty()) ctx.store.dropSession(tokenHash(session));
    res.setHeader("Set-Cookie", sessionCookie(req, "", 0));
    res.redirect("/login", 303);
  });

  // The pages: a visitor without a session is sent to the sign-in form.
  auto page = [&ctx](auto body) {
    return [&ctx, body](const httpRequest& req, httpResponse& res) {
      const viewerCheck v = viewerOf(req, ctx, false);
      if (!v.error.empty()) return sendPage(res, 503, messagePage("Unavailable", kUnavailable, ""));
      if (!v.viewer) return res.redirect("/login", 303);
      body(req, res, v.viewer->name);
    };
  };
  router.get("/", page([&ctx](const httpRequest& req, httpResponse& res, const std::string& viewer) {
               const windowParse w = windowOf(req);
               if (!w.error.empty()) return sendPage(res, 400, messagePage("Where loss begins", w.error, viewer));
               const auto rows = ctx.store.onsets(w.window);
               if (!rows.error.empty())
                 return sendPage(res, 503, messagePage("Where loss begins", kUnavailable, viewer));
               sendPage(res, 200, onsetPage(rows.value, w.window, viewer));
             }));
  router.get("/runs", page([&ctx](const httpRequest& req, httpResponse& res, const std::string& viewer) {
               const windowParse w = windowOf(req);
               if (!w.error.empty()) return sendPage(res, 400, messagePage("Runs", w.error, viewer));
               const runFilter f = filterOf(req, w.window);
               const auto runs = ctx.store.runs(f);
               if (!runs.error.empty()) return sendPage(res, 503, messagePage("Runs", kUnavailable, viewer));
               sendPage(res, 200, runsPage(runs.value, f, viewer));
             }));
  router.get("/runs/{id}",
             page([&ctx](const httpRequest& req, httpResponse& res, const std::string& viewer) {
               const auto id = idOf(req);
               const auto run = id ? ctx.store.run(*id) : dbResult<std::optional<storedRun>>{};
               if (!run.error.empty()) return sendPage(res, 503, messagePage("Run", kUnavailable, viewer));
               if (!run.value) return sendPage(res, 404, messagePage("Run", "There is no such run.", viewer));
               sendPage(res, 200, runPage(run.value->run, runTextsOf(run.value->body, run.value->run.family), viewer));
             }));

  // The API: the same data as JSON, for a session or a viewer's token.
  auto api = [&ctx](auto body) {
    return [&ctx, body](const httpRequest& req, httpResponse& res) {
      const viewerCheck v = viewerOf(req, ctx, true);
      if (!v.error.empty()) return sendJson(res, 503, errorJson("the database is unavailable"));
      if (!v.viewer) {
        res.setHeader("WWW-Authenticate", "Basic realm=\"velqor-collect\", charset=\"UTF-8\"");
        return sendJson(res, 401, errorJson("a viewer's session or token is needed"));
      }
      body(req, res);
    };
  };
  router.get("/v1/onsets", api([&ctx](const httpRequest& req, httpResponse& res) {
               const windowParse w = windowOf(req);
               if (!w.error.empty()) return sendJson(res, 400, errorJson(w.error));
               const auto rows = ctx.store.onsets(w.window);
               if (!rows.error.empty()) return sendJson(res, 503, errorJson("the database is unavailable"));
               sendJson(res, 200, onsetsJson(rows.value, w.window));
             }));
  router.get("/v1/hourly", api([&ctx](const httpRequest& req, httpResponse& res) {
               const windowParse w = windowOf(req);
               if (!w.error.empty()) return sendJson(res, 400, errorJson(w.error));
               const auto counts = ctx.store.hourly(w.window, 5);
               if (!counts.error.empty()) return sendJson(res, 503, errorJson("the database is unavailable"));
               sendJson(res, 200, hourlyJson(counts.value, w.window));
             }));
  router.get("/v1/runs", api([&ctx](const httpRequest& req, httpResponse& res) {
               const windowParse w = windowOf(req);
               if (!w.error.empty()) return sendJson(res, 400, errorJson(w.error));
               const auto runs = ctx.store.runs(filterOf(req, w.window));
               if (!runs.error.empty()) return sendJson(res, 503, errorJson("the database is unavailable"));
               sendJson(res, 200, runsJson(runs.value));
             }));
  router.get("/v1/runs/{id}", api([&ctx](const httpRequest& req, httpResponse& res) {
               const auto id = idOf(req);
               const auto run = id ? ctx.store.run(*id) : dbResult<std::optional<storedRun>>{};
               if (!run.error.empty()) return sendJson(res, 503, errorJson("the database is unavailable"));
               if (!run.value) return sendJson(res, 404, errorJson("there is no such run"));
               sendJson(res, 200, runJsonOf(*run.value));
             }));
}
