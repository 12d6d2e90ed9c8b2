#include <gtest/gtest.h>

#include "ui/apply_ui.h"
#include "ui/fake_view.h"
#include "support/test_support.h"
#include "ui/update_flows.h"

namespace {

const std::string kDash = "—", kEllipsis = "…";

// Update operations that answer as a test says and record what the flows did.
struct fakeUpdates {
  updateInfo answer;
  std::string installError;
  std::vector<std::pair<int64_t, int64_t>> progressCalls;  // fed to the progress function
  int64_t nowMs = 0;
  int cleanups = 0, checks = 0, installs = 0, exits = 0;
  std::vector<int64_t> sleeps;
  std::vector<std::string> installedSha;
  updateOps ops() {
    updateOps o;
    o.cleanup = [this] { cleanups++; };
    o.check = [this](const std::string&) {
      checks++;
      return answer;
    };
    o.install = [this](const std::string&, const std::string& sha, const progressFn& p) {
      installs++;
      installedSha.push_back(sha);
      for (auto [so, total] : progressCalls) {
        nowMs += 100;
        p(so, total);
      }
      return installError;
    };
    o.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d.count()); };
    o.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs)); };
    o.exitProcess = [this] { exits++; };
    o.startTask = [](std::function<void()> t) {
      t();  // run at once, on this thread
      return true;
    };
    return o;
  }
};

// The window after the start-up check: Start and Update unlocked.
windowState afterStartUp() {
  windowState ws;
  ws.model.on(windowEvent::startupCheckEnded);
  ws.model.on(windowEvent::tick);
  return ws;
}

class UpdateFlows : public ::testing::Test {
 protected:
  // The status the tasks handed over since the last look.
  std::string pendingStatus() { return s.take().status.value_or(""); }
  sharedState s;
  fakeView view;
  fakeUpdates site;
};

}  // namespace

TEST_F(UpdateFlows, StartUpOutcomes) {
  struct {
    const char* note;
    updateInfo answer;
    std::string installError;
    std::string status;
    bool checked;
    int exits;
  } cases[] = {
      {"latest",
       {testsupport::kVersion, "", false, ""},
       "",
       "You are on the latest version (v" + testsupport::kVersion + "). Type a host/IP, then click Start.",
       true,
       0},
      {"site unreachable",
       {"", "", false, "connection refused"},
       "",
       "Update check failed (connection refused) " + kDash + " continuing on v" + testsupport::kVersion +
           ". Type a host/IP, then click Start.",
       true,
       0},
      {"newer, installed",
       {"1.8.0", "ab", true, ""},
       "",
       "Updated to v1.8.0 " + kDash + " restarting" + kEllipsis,
       false,
       1},
      {"newer without a hash",
       {"1.8.0", "", true, ""},
       "checksum mismatch " + kDash + " update aborted for safety",
       "Auto-update failed (checksum mismatch " + kDash + " update aborted for safety) " + kDash + " continuing on v" +
           testsupport::kVersion + ". Type a host/IP, then click Start.",
       true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    sharedState fresh;
    fakeUpdates f;
    f.answer = c.answer;
    f.installError = c.installError;
    startupUpdateTask("https://u.example", f.ops(), fresh);
    EXPECT_EQ(f.cleanups, 1);
    const tickNews news = fresh.take();
    EXPECT_EQ(news.status.value_or(""), c.status);
    EXPECT_EQ(f.exits, c.exits);
    EXPECT_EQ(news.startupCheckEnded, c.checked) << "the check ends unless the program restarts";
    EXPECT_FALSE(news.updateTaskEnded);
    if (c.exits) {
      EXPECT_EQ(f.sleeps, std::vector<int64_t>{600});
    }
    if (c.answer.newer) {
      EXPECT_EQ(fresh.offeredUpdate().value_or(knownUpdate{}).version, c.answer.version);
    }
  }
}

TEST_F(UpdateFlows, UpdateButtonChecksThenInstallsAndGivesStartBackAfterAFailure) {
  windowState ws = afterStartUp();
  site.answer = {"1.8.0", std::string(64, 'a'), true, ""};
  site.installError = "download failed: HTTP 404";
  auto ops = site.ops();

  ws.model.on(windowEvent::startAccepted);
  onUpdate(view, ws, "u", ops, s);
  EXPECT_EQ(view.status, "Finish or Stop the current run first, then update.");
  EXPECT_EQ(site.checks, 0);
  ws.model.on(windowEvent::runEnded);

  onUpdate(view, ws, "u", ops, s);
  EXPECT_EQ(view.statusLog.back(), "Checking for updates" + kEllipsis);
  EXPECT_FALSE(view.enabled[control::update]);
  applyUI(view, ws, s);
  EXPECT_EQ(view.status, "Update v1.8.0 is available " + kDash + " click Update again to install.");
  EXPECT_TRUE(view.enabled[control::update]) << "the check has ended";

  onUpdate(view, ws, "u", ops, s);
  EXPECT_EQ(view.statusLog.back(), "Downloading update v1.8.0" + kEllipsis);
  EXPECT_EQ(site.checks, 1) << "a known newer build is installed without asking again";
  EXPECT_EQ(site.installedSha, std::vector<std::string>{std::string(64, 'a')});
  EXPECT_FALSE(view.enabled[control::startStop]);
  applyUI(view, ws, s);
  EXPECT_EQ(view.status, "Update failed: download failed: HTTP 404");
  EXPECT_TRUE(view.enabled[control::startStop]) << "Start comes back after a failed installation";
  EXPECT_TRUE(view.enabled[control::update]);

  ws.model.on(windowEvent::updateCheckBegan);
  onUpdate(view, ws, "u", ops, s);
  EXPECT_EQ(view.status, "Finish or Stop the current run first, then update.");
}

TEST_F(UpdateFlows, UpdateButtonLatestAndFailure) {
  windowState ws = afterStartUp();
  site.answer = {testsupport::kVersion, "", false, ""};
  onUpdate(view, ws, "u", site.ops(), s);
  applyUI(view, ws, s);
  EXPECT_EQ(view.status, "You are on the latest version (v" + testsupport::kVersion + ").");
  site.answer = {"", "", false, "timed out"};
  onUpdate(view, ws, "u", site.ops(), s);
  applyUI(view, ws, s);
  EXPECT_EQ(view.status, "Update check failed: timed out");
}

TEST_F(UpdateFlows, ProgressIsThrottledAndFormatted) {
  std::vector<std::string> seen;
  fakeUpdates f;
  auto ops = f.ops();
  auto p = dlProgress("1.8.0", ops, s);
  auto step = [&](int64_t atMs, int64_t so, int64_t total) {
    f.nowMs = atMs;
    p(so, total);
    seen.push_back(pendingStatus());
  };
  step(0, 5 * 1048576, 10 * 1048576);
  step(299, 6 * 1048576, 10 * 1048576);
  step(300, 7 * 1048576 + 1, -1);
  step(400, 8 * 1048576, -1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Downloading update v1.8.0" + kEllipsis + "  5.0 / 10.0 MB", "",
                                            "Downloading update v1.8.0" + kEllipsis + "  7.0 MB", ""}));
}
