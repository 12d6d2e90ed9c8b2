// The photo after the report's messages: which hop it pictures, what it is compared with, its caption,
// and that it goes out like a message (one request, the pause after it) or not at all.
#include <gtest/gtest.h>

#include "config/targets.h"
#include "report/report_timeline.h"
#include "report/run_report.h"
#include "support/scripted_path.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

const std::string kDest = "192.0.2.99";

// The destination at TTL 4; from hop `from` on, every fourth probe is lost.
std::function<testsupport::scriptedReply(int, int64_t)> lossFrom(int from) {
  return [from](int ttl, int64_t nth) {
    if (ttl >= from && nth % 4 == 3) return testsupport::scriptedReply{};
    return ttl >= 4 ? testsupport::echoFrom(kDest, 20) : testsupport::router(ttl, 5u * ttl);
  };
}

struct photoRun {
  testsupport::scriptedPath path;
  std::vector<timelinePicture> painted;
  int64_t endMs = 0;
};

// A 20-second run with the real analysis, the painter replaced by one that notes the picture.
void run(photoRun& r, int lossFromHop, const std::string& token, bool painterPaints, bool painterSet = true) {
  auto book = testsupport::makeBook("", "", "", "100.64.0.0/10", "Velqor");
  r.path.hop = lossFrom(lossFromHop);
  reportServices report = testsupport::scriptedReport(r.path);
  if (painterSet)
    report.timelinePng = [&r, painterPaints](const timelinePicture& p) {
      r.painted.push_back(p);
      return painterPaints ? std::string("\x89PNG fake", 9) : std::string();
    };
  runServices svc = testsupport::scriptedServices(r.path);
  handOverToReport(svc, book, report, {token, "-100", "", "", ""});
  svc.labelOwners = [](std::vector<rowData>& rows, bool) {
    for (auto& row : rows) row.owner = "Owner " + std::to_string(row.nr);
  };
  r.path.names["dest.example"] = kDest;
  runRequest req{"dest.example", addressChoice::preferV4, 20s, true};
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), req, svc);
  r.endMs = r.path.nowMs();
}

}  // namespace

TEST(ReportPhoto, FourMessagesThenThePhoto) {
  photoRun r;
  run(r, 2, "t", true);
  ASSERT_EQ(r.path.sent.size(), 5u);
  for (size_t i = 0; i < 4; i++) EXPECT_TRUE(r.path.sent[i].photo.empty()) << i;
  const auto& photo = r.path.sent[4];
  EXPECT_EQ(photo.text, "Timeline: dest.example");
  EXPECT_EQ(photo.photo, std::string("\x89PNG fake", 9));
  EXPECT_EQ(photo.token, "t");
  EXPECT_EQ(photo.chat, "-100");
  EXPECT_EQ(photo.atMs - r.path.sent[3].atMs, 400) << "the pause after the last message";
  EXPECT_EQ(r.endMs - photo.atMs, 400) << "and the same pause after the photo";
}

TEST(ReportPhoto, TheDestinationComparedWithWhereTroubleBegins) {
  struct {
    const char* name;
    int lossFrom;
    bool compared;  // the onset hop drawn faint behind the destination
  } cases[] = {
      {"loss from hop 2 to the end", 2, true},
      {"loss only at the destination: nothing to compare", 4, false},
      {"no loss anywhere", 99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    photoRun r;
    run(r, c.lossFrom, "t", true);
    ASSERT_EQ(r.painted.size(), 1u);
    const timelinePicture& p = r.painted[0];
    EXPECT_EQ(p.title.text, "Hop 4  " + kDest + " \u2014 Owner 4");
    EXPECT_EQ(p.width, kReportPictureSize.width);
    EXPECT_EQ(p.height, kReportPictureSize.height);
    // What the path answered at the destination (TTL 4) and at the onset (TTL 2).
    size_t sent[5] = {}, answered[5] = {};
    for (const auto& probe : r.path.probes) {
      const auto nth = static_cast<int64_t>(sent[probe.ttl]++);
      answered[probe.ttl] += lossFrom(c.lossFrom)(probe.ttl, nth).answered() ? 1 : 0;
    }
    size_t faint = 0;
    for (const auto& m : p.marks) faint += m.faint ? 1 : 0;
    EXPECT_EQ(faint, c.compared ? answered[2] : 0u) << "the onset hop's answered probes, faint";
    EXPECT_EQ(p.marks.size() - faint, answered[4]) << "the destination's own";
    EXPECT_EQ(p.lost.size(), sent[4] - answered[4]);
    EXPECT_GT(sent[4], 10u);
  }
}

TEST(ReportPhoto, NoPhotoWithoutDeliveryOrPicture) {
  struct {
    const char* name;
    std::string token;
    bool paints, painterSet;
    size_t painted;
  } cases[] = {
      {"delivery not configured: not even painted", "", true, true, 0},
      {"the painter cannot paint here", "t", false, true, 1},
      {"no painter", "t", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    photoRun r;
    run(r, 2, c.token, c.paints, c.painterSet);
    EXPECT_EQ(r.painted.size(), c.painted);
    EXPECT_EQ(r.path.sent.size(), c.token.empty() ? 0u : 4u);
    for (const auto& m : r.path.sent) EXPECT_TRUE(m.photo.empty());
    if (!c.token.empty()) {
      EXPECT_EQ(r.endMs - r.path.sent.back().atMs, 400) << "no pause for a photo not sent";
    }
  }
}
