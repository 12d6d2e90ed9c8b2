#include "collect/server.h"

#include <ctime>
#include <iostream>

#include "base/text.h"
#include "collect/http_server.h"
#include "collect/routes.h"

namespace {

constexpr char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

}  // namespace

void logLine(const std::string& line) {
  // One write per line, so lines of different threads do not mix.
  const std::string out = "velqor-collect: " + text::printable(line) + "\n";
  std::cerr.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cerr.flush();
}

int64_t nowSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

std::string serveCollector(reportStore& store, const serverOptions& opt) {
  routeContext ctx{store,
                   {},
                   {},
                   rateLimiter(opt.limits.reportsPerToken),
                   {store, rateLimiter(opt.limits.enrollsPerAddress), rateLimiter(opt.limits.enrollsPerKey)}};
  httpRouter router;
  router.setDefaultHeaders({{"Content-Security-Policy", kPolicy},
                            {"X-Content-Type-Options", "nosniff"},
                            // no-referrer would make a browser send "Origin: null" with our own forms.
                            {"Referrer-Policy", "same-origin"},
                            {"X-Frame-Options", "DENY"},
                            {"Cache-Control", "no-store"}},
                           {{"Strict-Transport-Security", "max-age=31536000"}});
  // Method, path (never the query or a header) and status: no credential reaches the log. Reports taken
  // are counted instead (reportTally).
  router.setLogger(
      [](const std::string& method, const std::string& path, int status) {
        if ((path == "/v1/reports" && (status == 200 || status == 201)) || (path == "/v1/health" && status == 200))
          return;
        logLine(method + " " + path + " " + std::to_string(status));
      },
      logLine);
  // For a load balancer: this collector serves, and its database answers.
  router.get("/v1/health", [&store](const httpRequest&, httpResponse& res) {
    const std::string error = store.ping();
    res.status = error.empty() ? 200 : 503;
    res.setContent(error.empty() ? "{\"database\": \"ok\"}\n" : "{\"database\": \"unavailable\"}\n",
                   "application/json");
  });
  addReportRoutes(router, ctx);
  addViewerRoutes(router, ctx);
  return runHttpServer(router, {opt.host, opt.port, opt.tlsCert, opt.tlsKey, opt.trustedProxies, logLine});
}
