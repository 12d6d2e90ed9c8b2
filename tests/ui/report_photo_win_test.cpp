// The report's photo for real: the run's histories painted with GDI, encoded by the imaging component
// and posted as multipart to the Telegram stand-in, which checks the form and decodes the PNG.
#include <gtest/gtest.h>

#include "config/targets.h"
#include "report/run_report.h"
#include "report/telegram.h"
#include "support/scripted_path.h"
#include "support/stub_client.h"
#include "support/test_support.h"
#include "ui/timeline_image.h"

using namespace std::chrono_literals;

namespace {

// Shared by both tests, so that the second can search the error texts for exactly the token it
// sent.
const std::string kToken = "4242:fake-token-for-loopback-tests";
const std::string kDest = "192.0.2.99";

}  // namespace

TEST(ReportPhotoOverHttp, FourMessagesThenOneValidPng) {
  NEED_STUB(s);
  // The stub's record grows across tests, so it must be emptied before posts are counted.
  stub::clearPosts(s);
  auto book = testsupport::makeBook("", "", "", "100.64.0.0/10", "Velqor");
  testsupport::scriptedPath path;
  // From hop 2 on, every probe whose nth leaves 4 when divided by 5 gets an empty reply, so the
  // picture has gaps to draw. Hops 2 and 3 otherwise pass 10 and 15 to router, and from hop 4 the
  // destination answers with 20 to 26: nth 7 gives 20, nth 8 gives 21, nth 9 the empty reply.
  path.hop = [](int ttl, int64_t nth) {
    if (ttl >= 2 && nth % 5 == 4) return testsupport::scriptedReply{};
    return ttl >= 4 ? testsupport::echoFrom(kDest, static_cast<uint32_t>(20 + nth % 7))
                    : testsupport::router(ttl, 5u * ttl);
  };
  reportServices report = testsupport::scriptedReport(path);
  std::vector<std::string> results;
  // The lambdas hold results and s by reference, so both must outlive the run. Each outcome is
  // recorded and also returned to the report, with empty text meaning success.
  report.send = [&](const std::string& token, const std::string& chat, const std::string& message) {
    results.push_back(sendTelegram(token, chat, message, s.url("")));
    return results.back();
  };
  report.timelinePng = [](const timelinePicture& p) { return timelinePng(p); };
  report.sendPhoto = [&](const std::string& token, const std::string& chat, const std::string& caption,
                         const std::string& png) {
    results.push_back(sendTelegramPhoto(token, chat, caption, png, s.url("")));
    return results.back();
  };
  runServices svc = testsupport::scriptedServices(path);
  handOverToReport(svc, book, report, {kToken, "-100123", "", "", ""});
  // The leading spaces and the dash outside ASCII must reach the caption unchanged: "Timeline: "
  // plus two spaces gives the three expected below.
  path.names["  dest.example \u2014 typed"] = kDest;
  runRequest req{"  dest.example \u2014 typed", addressChoice::preferV4, 120s, true};
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), req, svc);

  EXPECT_EQ(results, std::vector<std::string>(5, ""));
  auto posts = stub::posts(s);
  // Stops the test here if a post is absent, since posts[4] is read below.
  ASSERT_EQ(posts.size(), 5u);
  for (size_t i = 0; i < 4; i++) EXPECT_TRUE(posts[i].path.ends_with("/sendMessage")) << posts[i].path;
  stub::post photo = posts[4];
  EXPECT_EQ(photo.path, "/bot" + kToken + "/sendPhoto");
  // Compares only the prefix, so the test does not depend on the boundary text.
  EXPECT_EQ(photo.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << photo.contentType;
  EXPECT_EQ(photo.refused, "");
  EXPECT_EQ(photo.fields, (std::map<std::string, std::string>{{"caption", "Timeline:   dest.example \u2014 typed"},
                                                              {"chat_id", "-100123"}}));
  EXPECT_EQ(photo.file["name"], "photo");
  EXPECT_EQ(photo.file["filename"], "timeline.png");
  EXPECT_EQ(photo.file["content_type"], "image/png");
  EXPECT_EQ(photo.file["png"], "ok 1000x420") << "the stand-in decoded it";
  // A drawn picture, not an empty one: a blank 1000 x 420 compresses to a few hundred bytes.
  const long bytes = std::stol(photo.file["bytes"]);
  EXPECT_GT(bytes, 3000);
  EXPECT_LT(bytes, 200000);
  std::cout << "timeline PNG: " << bytes << " bytes\n";
}

// Covers two ways to fail: an answer that refuses the photo, and a connection that is never made.
// The token is part of the request path, so an error text that quoted the address would reveal it.
TEST(ReportPhotoOverHttp, RefusedPhotoGivesAnErrorWithoutTheToken) {
  NEED_STUB(s);
  stub::clearPosts(s);
  std::string err = sendTelegramPhoto(kToken, "-100", "Timeline: x", "not a png", s.url(""));
  EXPECT_EQ(err.rfind("telegram HTTP 400: ", 0), 0u) << err;
  EXPECT_NE(err.find("IMAGE_PROCESS_FAILED"), std::string::npos) << err;
  EXPECT_EQ(err.find(kToken), std::string::npos) << err;
  // Nothing listens on this port, so the error arises without any HTTP answer.
  err = sendTelegramPhoto(kToken, "-100", "Timeline: x", "png", "http://127.0.0.1:" + s.closedPort);
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find(kToken), std::string::npos) << err;
  EXPECT_EQ(stub::posts(s).size(), 1u) << "one request each, the refused connection none";
}
