// Report documents to the collector: what is posted, what is kept in the spool when the collector does
// not take it, and what goes again once it does. The collector here answers as a test says (a real
// one is in the lab's and the collector's own tests); the spool is a real folder.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "report/collect.h"
#include "support/stub_client.h"
#include "support/test_support.h"

namespace {

struct fakeCollector {
  postAnswer answer{201, "", ""};
  std::vector<std::string> got;  // every document posted, in order
  std::vector<std::string> tokens;

  // The state folder is `folder`; its spool is zelk-spool inside.
  collectorLink link(const std::string& folder) {
    return {"https://collect.example.net/v1/reports", "s3cret-reporter-token", {folder, true, ""},
            [this](const std::string& url, const std::string& token, const std::string& doc) {
              EXPECT_EQ(url, "https://collect.example.net/v1/reports");
              tokens.push_back(token);
              got.push_back(doc);
              return answer;
            }};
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
