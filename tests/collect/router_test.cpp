/*
 * Tests the HTTP layer without a socket: decoding of queries and headers, the choice of a route,
 * and the finishing of answers. A request goes through find, which yields a route or null along
 * with the captured path parts, and then through respond, which runs the handler, fills in an
 * error body, adds the site's headers and logs. refuse is the way out for a request turned away
 * before any handler runs. The last test checks the log across all these calls, so their order
 * matters there.
 */
#include "collect/router.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(HttpMessage, QueriesFormsAndHeaders) {
  // With true, as for forms and queries, a plus is a space and a real plus must be sent as %2B. A
  // broken or cut-off escape such as %zz or %4 stays as it is. With false, as for a path, the plus
  // is kept.
  EXPECT_EQ(percentDecode("a%20b+c%2Bd%zz%4", true), "a b c+d%zz%4");
  EXPECT_EQ(percentDecode("/v1/%68ealth+", false), "/v1/health+");
  httpFields params;
  // The bare plus of "+02:00" arrives as a space, the empty piece between the two & is dropped,
  // and a name without = gets an empty value. Repeated names stay, in their order.
  parseQuery("since=2026-12-15T18:00+02:00&reporter=desk%20one&&flag&reporter=second", params);
  const httpFields want = {
      {"since", "2026-12-15T18:00 02:00"}, {"reporter", "desk one"}, {"flag", ""}, {"reporter", "second"}};
  EXPECT_EQ(params, want);
  httpRequest req;
  req.params = params;
  req.headers = {{"content-TYPE", "text/plain"}, {"X-Forwarded-For", "a"}, {"x-forwarded-for", "b"}};
  EXPECT_EQ(req.param("reporter"), "desk one");  // the first of a name
  EXPECT_EQ(req.param("Reporter"), "");          // parameters keep their case
  EXPECT_EQ(req.header("Content-Type"), "text/plain");
  EXPECT_EQ(req.header("X-FORWARDED-FOR"), "a");
  EXPECT_FALSE(req.hasHeader("Cookie"));
  httpResponse res;
  res.setHeader("Cache-Control", "max-age=300");
  // Replaces the first value although the case differs, so a header set twice is not sent twice.
  res.setHeader("cache-control", "no-cache");
  ASSERT_EQ(res.headers.size(), 1u);
  EXPECT_EQ(res.headers[0].second, "no-cache");
}

// {id} takes 1 to 18 digits and nothing else. That bound keeps a captured id within 64 bits, whose
// largest signed value has 19 digits, so a handler can convert it without overflow. Routes added
// with get have a body limit of 0.
TEST(Router, FindsRoutesAndTheirBodyLimits) {
  httpRouter router;
  router.get("/", [](const httpRequest&, httpResponse&) {});
  router.get("/runs/{id}", [](const httpRequest&, httpResponse&) {});
  router.post("/v1/reports", 256 * 1024, [](const httpRequest&, httpResponse&) {});
  struct {
    const char* method;
    const char* path;
    bool found;
    size_t bodyLimit;
    std::vector<std::string> captures;
  } cases[] = {
      {"GET", "/", true, 0, {}},
      {"HEAD", "/", true, 0, {}},  // a HEAD is answered as its GET
      {"POST", "/", false, 0, {}},
      {"GET", "/runs/42", true, 0, {"42"}},
      {"GET", "/runs/123456789012345678", true, 0, {"123456789012345678"}},
      {"GET", "/runs/1234567890123456789", false, 0, {}},
      {"GET", "/runs/4x", false, 0, {}},
      {"GET", "/runs/", false, 0, {}},
      {"GET", "/runs/42/", false, 0, {}},
      {"POST", "/v1/reports", true, 256 * 1024, {}},
      {"PUT", "/v1/reports", false, 0, {}},
      {"GET", "/v1/reports", false, 0, {}},
      {"GET", "*", false, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> captures;
    const httpRoute* r = router.find(c.method, c.path, captures);
    EXPECT_EQ(r != nullptr, c.found) << c.method << " " << c.path;
    // There is no route to look into here, so the limit and captures listed for paths that are not
    // found go unchecked.
    if (!r) continue;
    EXPECT_EQ(r->bodyLimit, c.bodyLimit) << c.path;
    EXPECT_EQ(captures, c.captures) << c.path;
  }
}

TEST(Router, EveryAnswerCarriesTheSiteHeadersAndIsLogged) {
  httpRouter router;
  std::vector<std::string> log;
  // The first list goes on all answers, the second just on those to a request marked secure. Both
  // are defaults: a header the handler has set is left alone.
  router.setDefaultHeaders({{"X-Frame-Options", "DENY"}, {"Cache-Control", "no-store"}},
                           {{"Strict-Transport-Security", "max-age=31536000"}});
  // Two callbacks: one for each answered request, with method, path and status, the other for
  // whole lines about failures. Both write to the same list, which makes their order visible.
  router.setLogger([&log](const std::string& m, const std::string& p,
                          int status) { log.push_back(m + " " + p + " " + std::to_string(status)); },
                   [&log](const std::string& line) { log.push_back(line); });
  router.get("/static", [](const httpRequest&, httpResponse& res) {
    res.setHeader("Cache-Control", "max-age=300");
    res.setContent("x", "text/plain");
  });
  router.get("/boom", [](const httpRequest&, httpResponse&) { throw std::runtime_error("no"); });
  router.get("/gone", [](const httpRequest&, httpResponse& res) { res.status = 410; });
  auto answer = [&router](const char* path, bool secure) {
    httpRequest req;
    req.method = "GET";
    req.path = path;
    req.secure = secure;
    std::vector<std::string> captures;
    // For an unknown path find returns null, and respond is given it as it is: it answers 404 with
    // the same headers and logging as for a route.
    return router.respond(router.find("GET", path, captures), req);
  };
  auto header = [](const httpResponse& res, const std::string& name) {
    for (const auto& [k, v] : res.headers)
      if (k == name) return v;
    return std::string("(none)");
  };
  const httpResponse page = answer("/static", false);
  EXPECT_EQ(header(page, "Cache-Control"), "max-age=300");  // the handler's own stays
  EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");
  EXPECT_EQ(header(page, "Strict-Transport-Security"), "(none)");
  EXPECT_EQ(header(answer("/static", true), "Strict-Transport-Security"), "max-age=31536000");
  const httpResponse missing = answer("/nope", false);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\": \"404\"}\n");
  EXPECT_EQ(header(missing, "Cache-Control"), "no-store");
  // The handler set just a status, so the body is made from that number.
  EXPECT_EQ(answer("/gone", false).body, "{\"error\": \"410\"}\n");
  const httpResponse failed = answer("/boom", false);
  EXPECT_EQ(failed.status, 500);
  // The client learns nothing of the exception's text, "no".
  EXPECT_EQ(failed.body, "{\"error\": \"internal error\"}\n");
  httpRequest refused;
  refused.method = "DELETE";
  refused.path = "/";
  EXPECT_EQ(router.refuse(refused, 413, "this request takes no body").body,
            "{\"error\": \"this request takes no body\"}\n");
  router.refuse(httpRequest(), 400, "");  // no method yet: not logged
  // The failure line comes before the answer it led to. It names the path but not the exception's
  // text, and the refused request without a method leaves no line.
  const std::vector<std::string> want = {"GET /static 200",
                                         "GET /static 200",
                                         "GET /nope 404",
                                         "GET /gone 410",
                                         "a request to /boom failed inside the server",
                                         "GET /boom 500",
                                         "DELETE / 413"};
  EXPECT_EQ(log, want);
}
