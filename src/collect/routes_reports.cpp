// POST /v1/reports: a program's report, behind its reporter token; POST /v1/enroll: a reporter token
// for an installation, behind the enrollment key.
#include "base/ipaddr.h"
#include "collect/api_json.h"
#include "collect/client_address.h"
#include "collect/credentials.h"
#include "collect/report_doc.h"
#include "collect/report_record.h"
#include "collect/routes.h"

namespace {

std::string storedJson(const std::string& id, bool stored) {
  return std::string("{\"id\": \"") + id + "\", \"stored\": " + (stored ? "true" : "false") + "}\n";
}

}  // namespace

std::optional<credential> tokenMemory::find(const std::string& hash, clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = known_.find(hash);
  // An entry exactly 60 s old still counts. A stale one is only passed over here; keep() removes
  // it.
  if (it == known_.end() || now - it->second.second > kTokenMemory) return std::nullopt;
  return it->second.first;
}

// Records the token, then trims from the oldest end. Each call adds one entry to kept_ but may
// only overwrite one in known_, so the two can differ in length.
void tokenMemory::keep(const std::string& hash, const credential& c, clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  known_[hash] = {c, now};
  kept_.emplace_back(now, hash);
  // A token is kept again only once it is stale (or by two requests at once), so kept_ holds few more
  // entries than known_.
  while (!kept_.empty()) {
    // A token kept at 0 s and again at 61 s has two entries in kept_. The first is dropped in the
    // second call, but known_ by then holds the time 61, so the token itself stays.
    const auto& [at, oldest] = kept_.front();
    // The second bound is for tokens kept repeatedly, which lengthen kept_ while known_ stays the
    // same size.
    const bool full = known_.size() > kTokenMemoryMost || kept_.size() > 2 * kTokenMemoryMost;
    if (!full && now - at <= kTokenMemory) break;
    // Unless it was kept again since.
    if (const auto it = known_.find(oldest); it != known_.end() && it->second.second == at) known_.erase(it);
    kept_.pop_front();
  }
}

size_t tokenMemory::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return known_.size();
}

void reportTally::count(bool stored) {
  std::lock_guard<std::mutex> lock(mu_);
  (stored ? stored_ : duplicates_)++;
  const auto now = std::chrono::steady_clock::now();
  // Checked only when a report is counted, so a quiet spell writes no line and the span can be
  // longer than a minute; the line therefore gives the measured seconds.
  if (now - since_ < std::chrono::minutes(1)) return;
  logLine("reports in the last " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - since_).count()) +
          " s: " + std::to_string(stored_) + " stored, " + std::to_string(duplicates_) + " sent again");
  stored_ = duplicates_ = 0;
  since_ = now;
}

// The handlers hold ctx by reference, so it must outlive the router.
void addReportRoutes(httpRouter& router, routeContext& ctx) {
  router.post("/v1/reports", kMaxReportBytes, [&ctx](const httpRequest& req, httpResponse& res) {
    const authHeader auth = parseAuthorization(req.header("Authorization"));
    if (auth.scheme != "bearer") {
      res.setHeader("WWW-Authenticate", "Bearer realm=\"velqor-collect\"");
      return sendJson(res, 401, errorJson("a reporter token is needed: Authorization: Bearer TOKEN"));
    }
    const std::string hash = tokenHash(auth.secret);
    // Memory first, then the store; only a token the store knows is kept. An unknown one is looked
    // up again each time, so it works as soon as the store has it.
    std::optional<credential> token = ctx.tokens.find(hash);
    if (!token) {
      const auto found = ctx.store.credentialByHash(credentialKind::reporter, hash);
      // A failed lookup says nothing about the token, so it must be told apart from an unknown
      // one: 503 asks the program to try again, where 401 would reject its token.
      if (!found.error.empty()) {
        logLine("database unavailable: " + found.error);
        res.setHeader("Retry-After", "30");
        return sendJson(res, 503, errorJson("the database is unavailable; send the report again later"));
      }
      if (!found.value) {
        res.setHeader("WWW-Authenticate", "Bearer realm=\"velqor-collect\", error=\"invalid_token\"");
        return sendJson(res, 401, errorJson("the reporter token is not known"));
      }
      token = found.value;
      ctx.tokens.keep(hash, *token);
    }
    // Before the document is parsed: a token that posts too often costs no more than this. A token made
    // by hand is the operator's own choice, and may be shared by a whole fleet: it is not limited.
    if (const int64_t wait = token->byKey ? ctx.reportsPerToken.take(std::to_string(token->id), nowSeconds()) : 0;
        wait > 0) {
      res.setHeader("Retry-After", std::to_string(wait));
      return sendJson(
          res, 429,
          errorJson("this reporter token sent too many reports; send again in " + std::to_string(wait) + " s"));
    }
    const readResult doc = readReport(req.body);
    // The act was counted before parsing and is not given back, so a document refused here still
    // uses up the token's allowance.
    if (!doc.doc) return sendJson(res, 400, errorJson(doc.error));
    const addResult added =
        ctx.store.add(recordOf(*doc.doc, req.body), token->id, sourceNetwork(req.client), nowSeconds());
    // A duplicate is a success too, with 200 instead of 201, so a program that missed the first
    // answer can send the report again. Only the unavailable outcome leaves the switch and reaches
    // the 503 below.
    switch (added.outcome) {
      case addOutcome::stored:
        ctx.tally.count(true);
        return sendJson(res, 201, storedJson(doc.doc->id, true));
      case addOutcome::duplicate:
        ctx.tally.count(false);
        return sendJson(res, 200, storedJson(doc.doc->id, false));
      case addOutcome::unavailable:
        break;
    }
    logLine("database unavailable: " + added.error);
    res.setHeader("Retry-After", "30");
    sendJson(res, 503, errorJson("the database is unavailable; send the report again later"));
  });

  // The decision is made in enroll(), which returns a plain answer; this handler only passes in
  // the request's parts and copies status, headers and body out. The client's address goes in as
  // text.
  router.post("/v1/enroll", kFormBytes, [&ctx](const httpRequest& req, httpResponse& res) {
    const plainAnswer a =
        enroll(ctx.enroll, req.header("Authorization"), req.body, ipaddr::format(req.client), nowSeconds());
    if (!a.log.empty()) logLine(a.log);
    for (const auto& [name, value] : a.headers) res.setHeader(name, value);
    sendJson(res, a.status, a.body);
  });
}
