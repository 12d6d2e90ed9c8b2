// Report documents to the collector: what is posted, what is kept in the spool when the collector does
// not take it, and what goes again once it does. The collector here answers as a test says (a real
// one is in the lab's and the collector's own tests); the spool is a real folder.
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/collect.h"
#include "report/run_json.h"
#include "support/stub_client.h"
#include "support/test_support.h"

namespace {

struct fakeCollector {
  postAnswer answer{201, "", ""};
  std::vector<std::string> got;  // every document posted, in order
  std::vector<std::string> tokens;

  // The state folder is `folder`; its spool is zelk-spool inside.
  collectorLink link(const std::string& folder) {
    collectorLink l;
    l.url = "https://collect.example.net/v1/reports";
    l.token = "s3cret-reporter-token";
    l.state = {folder, true, ""};
    l.post = [this](const std::string& url, const std::string& token, const std::string& doc) {
      EXPECT_EQ(url, "https://collect.example.net/v1/reports");
      tokens.push_back(token);
      got.push_back(doc);
      return answer;
    };
    return l;
  }
};

// The documents in the spool of a state folder.
std::vector<std::string> kept(const std::string& state) {
  const std::string folder = platform::joinPath(state, kSpoolFolder);
  std::vector<std::string> docs;
  for (const auto& n : platform::fileNames(folder)) docs.push_back(*platform::readFile(platform::joinPath(folder, n)));
  return docs;
}

}  // namespace

TEST(Collect, NothingWithoutACollector) {
  testsupport::tempDir dir;
  fakeCollector c;
  collectorLink link = c.link(dir.path());
  link.url.clear();
  EXPECT_EQ(collectReport("{}", link), "");
  EXPECT_TRUE(c.got.empty());
  EXPECT_TRUE(kept(dir.path()).empty());
}

TEST(Collect, KeptWhileTheCollectorIsAwayAndSentOnceWhenItIsBack) {
  testsupport::tempDir dir;
  // A state folder that is not there yet: made with its parents when there is something to keep.
  const std::string spool = platform::joinPath(platform::joinPath(dir.path(), "state"), "velqor");
  fakeCollector c;
  c.answer = {0, "connection refused", ""};
  EXPECT_EQ(collectReport("one", c.link(spool)), "connection refused; the report is kept and sent again after the next run");
  c.answer = {503, "", "the store is not answering"};
  EXPECT_EQ(collectReport("two", c.link(spool)),
            "collector HTTP 503: the store is not answering; the report is kept and sent again after the next run");
  EXPECT_EQ(kept(spool), (std::vector<std::string>{"one", "two"}));
  // Back: the new report, then the kept ones, oldest first; 200 is a report it already had.
  c.got.clear();
  c.answer = {201, "", ""};
  EXPECT_EQ(collectReport("three", c.link(spool)), "");
  EXPECT_EQ(c.got, (std::vector<std::string>{"three", "one", "two"}));
  EXPECT_TRUE(kept(spool).empty());
  for (const auto& t : c.tokens) EXPECT_EQ(t, "s3cret-reporter-token");
}

TEST(Collect, ARefusedReportIsNotKeptAndTheTokenNeverShows) {
  testsupport::tempDir dir;
  fakeCollector c;
  c.answer = {400, "", "not a report: \"hops\" is missing\n"};
  EXPECT_EQ(collectReport("bad", c.link(dir.path())),
            "collector HTTP 400: not a report: \"hops\" is missing; the report was refused and is not kept");
  EXPECT_TRUE(kept(dir.path()).empty());
  // Whatever a failure's text holds, the token is not in what is shown.
  c.answer = {401, "", "unknown token s3cret-reporter-token"};
  const std::string why = collectReport("doc", c.link(dir.path()));
  EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
  EXPECT_EQ(kept(dir.path()).size(), 1u) << "a token refused may be set right: the report waits";
  c.answer = {0, "could not connect to s3cret-reporter-token", ""};
  EXPECT_EQ(collectReport("doc", c.link(dir.path())).find("s3cret"), std::string::npos);
  // A token where the refusal's text is cut leaves no piece of it behind.
  c.answer = {401, "", std::string(110, 'x') + " bad token s3cret-reporter-token"};
  const std::string cut = collectReport("doc", c.link(dir.path()));
  EXPECT_EQ(cut.find("s3cr"), std::string::npos) << cut;
}

TEST(Collect, TheSpoolKeepsTheNewestHundred) {
  testsupport::tempDir dir;
  fakeCollector c;
  c.answer = {0, "timed out", ""};
  for (int i = 0; i < 105; i++) collectReport("doc " + std::to_string(i), c.link(dir.path()));
  const auto docs = kept(dir.path());
  ASSERT_EQ(docs.size(), kSpoolLimit);
  EXPECT_EQ(docs.front(), "doc 5");
  EXPECT_EQ(docs.back(), "doc 104");
  // The collector takes the new one but fails again part-way: the rest stay for the next run.
  c.got.clear();
  int answered = 0;
  collectorLink link = c.link(dir.path());
  link.post = [&](const std::string&, const std::string&, const std::string&) {
    return ++answered <= 3 ? postAnswer{201, "", ""} : postAnswer{0, "timed out", ""};
  };
  EXPECT_EQ(collectReport("new", link), "");
  EXPECT_EQ(kept(dir.path()).size(), kSpoolLimit - 2);
  EXPECT_EQ(kept(dir.path()).front(), "doc 7");
}

TEST(Collect, PostsAsJSONWithItsTokenStraightToThisComputer) {
  NEED_STUB(s);
  stub::clearPosts(s);
  // A proxy the environment names would carry a plain HTTP request, token and all, over the network:
  // a post to this computer goes straight there (the proxy named here does not even exist).
  testsupport::envVar proxy("http_proxy", "http://127.0.0.1:" + s.closedPort);
  testsupport::envVar proxyAll("ALL_PROXY", "http://127.0.0.1:" + s.closedPort);
  const postAnswer a = postDocument(s.url("/v1/reports"), "t0k", "{\"id\": \"x\"}");
  EXPECT_EQ(a.status, 200) << a.error;
  const auto got = stub::posts(s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/v1/reports");
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_EQ(got[0].authorization, "Bearer t0k");
  EXPECT_EQ(got[0].body, "{\"id\": \"x\"}");
}

TEST(Collect, AURLThatWouldCarryTheTokenElsewhereIsRefusedBeforeAnyConnection) {
  NEED_STUB(s);
  stub::clearPosts(s);
  // "127.0.0.1:1" is userinfo here; the request would go to the host after "@" (the stub, so that a
  // post that went out anyway shows in its records and nowhere else).
  const std::string url = "http://127.0.0.1:1@127.0.0.1:" + s.port + "/v1/reports";
  const postAnswer a = postDocument(url, "t0k", "{}");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.error, "plain HTTP only to this computer");
  EXPECT_TRUE(stub::posts(s).empty()) << "nothing was sent";
}

TEST(Enroll, TheEnrollmentURLBesideTheReports) {
  const struct {
    const char* collect;
    const char* enroll;
  } cases[] = {
      {"https://c.example/v1/reports", "https://c.example/v1/enroll"},
      {"https://c.example:8443/collect/v1/reports", "https://c.example:8443/collect/v1/enroll"},
      {"https://c.example/reports", "https://c.example/enroll"},
      {"http://127.0.0.1:8480/v1/reports?via=desk#top", "http://127.0.0.1:8480/v1/enroll"},
      {"http://[::1]:8480/v1/reports", "http://[::1]:8480/v1/enroll"},
      // A path that does not end in /reports: the origin's standard place.
      {"https://c.example/v1/reports/", "https://c.example/v1/enroll"},
      {"https://c.example/v1/myreports", "https://c.example/v1/enroll"},
      {"https://c.example/V1/REPORTS", "https://c.example/v1/enroll"},
      {"https://c.example/", "https://c.example/v1/enroll"},
      {"https://c.example", "https://c.example/v1/enroll"},
      {"https://c.example?x=/reports", "https://c.example/v1/enroll"},
  };
  for (const auto& c : cases) EXPECT_EQ(enrollURL(c.collect), c.enroll) << c.collect;
}

namespace {

// A report document as the programs make it, with an id of its own.
std::string aDocument() {
  rowData r;
  r.nr = 1;
  r.addr = testsupport::addr("192.0.2.1");
  r.owner = "Client side";
  r.sent = r.recv = 10;
  r.best = r.avg = r.worst = r.last = 0.5;
  r.hasR = true;
  analysisResult a;
  a.targetSpec = "192.0.2.1";
  a.reached = true;
  a.hops = {r};
  a.verdict = {verdictKind::healthy};
  return runJson(a, wallTime{2026, 12, 15, 14, 3, 7, 0}, std::chrono::seconds(10),
                 {newReportId(), "velqor-diag", testsupport::kVersion, "desk 7"});
}

// The collector the enrollment tests talk to: a real velqor-collect when ZELK_TEST_COLLECT_URL (its
// report URL) and ZELK_TEST_ENROLL_KEY (a key from `velqor-collect enroll-key add`) name one, else the
// loopback stub's stand-in, which answers as the collector does.
struct collectorUnderTest {
  std::string url;
  std::string key;
  bool standIn = true;
};

collectorUnderTest collectorFor(const stub::server& s) {
  const auto url = platform::getEnv("ZELK_TEST_COLLECT_URL");
  const auto key = platform::getEnv("ZELK_TEST_ENROLL_KEY");
  if (url && key && !url->empty() && !key->empty()) return {*url, *key, false};
  const std::string standInKey(64, 'e');
  s.put("enroll-keys", standInKey + "\n");
  return {s.url("/~collector/v1/reports"), standInKey, true};
}

collectorLink enrolling(const collectorUnderTest& c, const std::string& state) {
  collectorLink link;
  link.url = c.url;
  link.enrollKey = c.key;
  link.state = {state, true, ""};
  link.program = "velqor-diag";
  link.version = testsupport::kVersion;
  link.reporter = "desk 7";
  return link;
}

std::optional<std::string> keptToken(const std::string& state) {
  return platform::readFile(platform::joinPath(state, kReporterTokenFile));
}

}  // namespace

TEST(Enroll, EachInstallationEnrollsOnceAndReportsWithATokenOfItsOwn) {
  NEED_STUB(s);
  const collectorUnderTest c = collectorFor(s);
  stub::clearPosts(s);
  testsupport::tempDir one, two;
  EXPECT_EQ(collectReport(aDocument(), enrolling(c, one.path())), "");
  const auto token = keptToken(one.path());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 65u) << "64 hexadecimal digits and a line end";
  EXPECT_EQ(collectReport(aDocument(), enrolling(c, one.path())), "");
  EXPECT_EQ(keptToken(one.path()), token) << "the kept token, no second enrollment";
  EXPECT_EQ(collectReport(aDocument(), enrolling(c, two.path())), "");
  ASSERT_TRUE(keptToken(two.path()));
  EXPECT_NE(keptToken(two.path()), token) << "another installation, another token";
  if (!c.standIn) return;
  const auto got = stub::posts(s);
  ASSERT_EQ(got.size(), 5u);
  const std::string enroll = "/~collector/v1/enroll", reports = "/~collector/v1/reports";
  const std::string paths[] = {enroll, reports, reports, enroll, reports};
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].path, paths[i]) << i;
  EXPECT_EQ(got[0].authorization, "Bearer " + c.key);
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_EQ(got[0].body, "{\"program\": \"velqor-diag\", \"version\": \"" + testsupport::kVersion +
                             "\", \"reporter\": \"desk 7\"}");
  EXPECT_EQ(got[1].authorization, "Bearer " + text::trim(*token));
  EXPECT_EQ(got[2].authorization, got[1].authorization);
}

TEST(Enroll, ATokenTheCollectorNoLongerKnowsIsDroppedAndTheNextRunEnrollsAgain) {
  NEED_STUB(s);
  const collectorUnderTest c = collectorFor(s);
  testsupport::tempDir dir;
  const std::string revoked(64, '0');
  dir.write(kReporterTokenFile, revoked + "\n");
  const std::string why = collectReport(aDocument(), enrolling(c, dir.path()));
  EXPECT_TRUE(why.starts_with("collector HTTP 401")) << why;
  EXPECT_TRUE(why.ends_with("; the enrolled token is dropped and the next run enrolls again; the report is kept and "
                            "sent again after the next run"))
      << why;
  if (c.standIn) {
    EXPECT_EQ(why.substr(0, 34), "collector HTTP 401: unknown token;");
  }
  EXPECT_FALSE(keptToken(dir.path())) << "the token is gone";
  EXPECT_EQ(kept(dir.path()).size(), 1u) << "the report waits";
  // The next run enrolls anew, and the report that waited goes with it.
  EXPECT_EQ(collectReport(aDocument(), enrolling(c, dir.path())), "");
  ASSERT_TRUE(keptToken(dir.path()));
  EXPECT_NE(text::trim(*keptToken(dir.path())), revoked);
  EXPECT_TRUE(kept(dir.path()).empty());
}

TEST(Enroll, AnUnknownKeyKeepsTheReportAndNoKeyOrTokenEverShows) {
  NEED_STUB(s);
  collectorUnderTest c = collectorFor(s);
  testsupport::tempDir dir;
  c.key = std::string(64, 'b');
  const std::string why = collectReport(aDocument(), enrolling(c, dir.path()));
  EXPECT_TRUE(why.starts_with("enrollment: collector HTTP 401")) << why;
  EXPECT_TRUE(why.ends_with("; the report is kept and sent again after the next run")) << why;
  EXPECT_EQ(why.find(c.key), std::string::npos);
  EXPECT_FALSE(keptToken(dir.path()));
  EXPECT_EQ(kept(dir.path()).size(), 1u);

  // Whatever a collector or the network says, the key and the token are taken out.
  const std::string key(64, 'k'), token(64, 'f');
  collectorLink link = enrolling(c, dir.path());
  link.enrollKey = key;
  std::vector<postAnswer> answers = {{401, "", "no such key " + key},
                                     {0, "could not reach " + key.substr(0, 64), ""},
                                     {201, "", "{\"token\": \"" + token + "\"}"},
                                     {503, "", "busy with " + token + " and " + key}};
  size_t at = 0;
  link.post = [&](const std::string&, const std::string&, const std::string&) { return answers[at++]; };
  for (int run = 0; run < 3; run++) {
    const std::string shown = collectReport("{}", link);
    EXPECT_EQ(shown.find(key), std::string::npos) << shown;
    EXPECT_EQ(shown.find(token), std::string::npos) << shown;
    EXPECT_NE(shown, "");
  }
  EXPECT_EQ(at, answers.size());
}

TEST(Enroll, ATokenSetByHandWins) {
  testsupport::tempDir dir;
  fakeCollector c;
  collectorLink link = c.link(dir.path());
  link.enrollKey = std::string(64, 'e');
  EXPECT_EQ(collectReport("doc", link), "");
  EXPECT_EQ(c.tokens, std::vector<std::string>{"s3cret-reporter-token"}) << "one post, the report, with that token";
  EXPECT_FALSE(keptToken(dir.path()));
}
