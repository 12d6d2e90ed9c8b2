#include <gtest/gtest.h>

#include "engine/run.h"
#include "support/scripted_path.h"
#include "support/test_support.h"
#include "ui/apply_ui.h"
#include "ui/fake_view.h"
#include "ui/run_commands.h"
#include "ui/run_services.h"

namespace {

const std::string kEllipsis = "…";

// The window right after start-up, with the start-up check finished and applied.
class StateMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    resetShared();
    updateBusy() = true;  // start-up: the check is running
    setStatusSafe("Checking for updates" + kEllipsis);
    applyUI(view, ws);
    EXPECT_EQ(view.enabled[control::startStop], false);
    EXPECT_EQ(view.enabled[control::update], false);
    {
      std::lock_guard<std::mutex> lock(shared().uiMu);
      shared().pendingStatus =
          "You are on the latest version (v" + testsupport::kVersion + "). Type a host/IP, then click Start.";
      shared().statusChanged = true;
      shared().updateChecked = true;
    }
    updateBusy() = false;
    applyUI(view, ws);
    stored.Duration = std::chrono::seconds(40);
    stored.Site = "configured site";
    stored.NoASN = true;
  }
  void TearDown() override { resetShared(); }

  // Start with the host text; the run is captured, not started.
  void start(const std::string& host) {
    view.host = host;
    onButton(view, ws, stored, [this](Config c) { runs.push_back(std::move(c)); });
  }

  fakeView view;
  windowState ws;
  Config stored;
  std::vector<Config> runs;
};

}  // namespace

TEST_F(StateMachine, StartUpUnlocksStartAndUpdateOnce) {
  EXPECT_EQ(view.status,
            "You are on the latest version (v" + testsupport::kVersion + "). Type a host/IP, then click Start.");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::update]);
  EXPECT_FALSE(view.enabled[control::assess]);
  EXPECT_EQ(view.focus, 1);
  applyUI(view, ws);
  EXPECT_EQ(view.focus, 1) << "Rule 2 runs once in the life of the process";
}

TEST_F(StateMachine, RefusedStarts) {
  struct {
    const char* host;
    const char* status;
  } cases[] = {
      {"", "Type a host/IP address to trace, then click Start."},
      {"   ", "Type a host/IP address to trace, then click Start."},
      {" , ,", "Could not resolve that address — check it and try again."},
  };
  for (const auto& c : cases) {
    int focus = view.focus;
    start(c.host);
    EXPECT_EQ(view.status, c.status);
    EXPECT_EQ(view.focus, focus + 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(ws.running, 0);
    EXPECT_EQ(view.caption, "Start");
  }
}

TEST_F(StateMachine, AcceptedStartStopAndEnd) {
  start(" 192.0.2.1, 192.0.2.2 ");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Targets.size(), 2u);
  EXPECT_EQ(runs[0].Targets[0].primary, "192.0.2.1");
  EXPECT_EQ(runs[0].Site, "") << "runs from the window carry no site";
  EXPECT_EQ(runs[0].Duration, std::chrono::seconds(40));
  EXPECT_EQ(ws.lastHost, "192.0.2.1, 192.0.2.2");
  EXPECT_EQ(view.caption, "Stop");
  EXPECT_FALSE(view.enabled[control::startStop]);
  EXPECT_FALSE(view.enabled[control::host]);
  EXPECT_FALSE(view.enabled[control::assess]);
  EXPECT_TRUE(view.enabled[control::update]) << "the Update button keeps its state";
  EXPECT_EQ(view.resets, 1);

  applyUI(view, ws);
  EXPECT_FALSE(view.enabled[control::startStop]) << "no Stop before 30 probes at hop 1";
  {
    std::lock_guard<std::mutex> lock(shared().uiMu);
    shared().stopAllowed = true;
  }
  applyUI(view, ws);
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_EQ(view.caption, "Stop");

  onButton(view, ws, stored, [this](Config c) { runs.push_back(c); });
  EXPECT_EQ(runs.size(), 1u) << "Stop starts nothing";
  EXPECT_TRUE(stopRequested());
  EXPECT_EQ(view.caption, "Stopping" + kEllipsis);
  EXPECT_FALSE(view.enabled[control::startStop]);

  setRowsSafe(std::vector<rowData>(3));
  setVerdictSafe("Assessment:  HEALTHY");
  markDoneSafe();
  applyUI(view, ws);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::host]);
  EXPECT_TRUE(view.enabled[control::assess]);
  EXPECT_EQ(view.verdict, "Assessment:  HEALTHY");
  ASSERT_FALSE(view.grids.empty());
  EXPECT_EQ(view.grids.back().size(), 3u);
  EXPECT_EQ(ws.running, 0);
}

TEST_F(StateMachine, OnlyTheLastStatusOfATickShows) {
  size_t before = view.statusLog.size();
  setStatusSafe("one");
  setStatusSafe("two");
  setStatusSafe("three");
  applyUI(view, ws);
  ASSERT_EQ(view.statusLog.size(), before + 1);
  EXPECT_EQ(view.status, "three");
}

TEST_F(StateMachine, StopAllowedAndRunDoneOnTheSameTickGiveAnEnabledStart) {
  start("192.0.2.1");
  {
    std::lock_guard<std::mutex> lock(shared().uiMu);
    shared().stopAllowed = true;
  }
  markDoneSafe();
  applyUI(view, ws);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
}

TEST_F(StateMachine, StopBetweenTheRunsEndAndTheNextTick) {
  start("192.0.2.1");
  {
    std::lock_guard<std::mutex> lock(shared().uiMu);
    shared().stopAllowed = true;
  }
  applyUI(view, ws);
  markDoneSafe();
  onButton(view, ws, stored, [](Config) { ADD_FAILURE() << "no new run"; });
  EXPECT_EQ(view.caption, "Stopping" + kEllipsis);
  applyUI(view, ws);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::host]);
}

TEST_F(StateMachine, ARealShortRunNeverEnablesStop) {
  // A scripted 3-second run through the real run task body and callbacks.
  view.host = "192.0.2.50";
  testsupport::scriptedPath path;
  path.hop = testsupport::simplePath(4, "192.0.2.50");
  onButton(view, ws, stored, [&](Config c) {
    c.Duration = std::chrono::seconds(3);
    auto svc = systemRunServices();
    auto scripted = testsupport::scriptedServices(path);
    svc.icmp = scripted.icmp;
    svc.clock = scripted.clock;
    runTaskBody(c, svc);
  });
  applyUI(view, ws);
  EXPECT_EQ(view.stopEnables, 0);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_EQ(view.status, "Done. Edit the Host and click Start to run again.");
  EXPECT_EQ(view.verdict.rfind("Assessment:  HEALTHY — No significant problem end-to-end.", 0), 0u) << view.verdict;
  ASSERT_FALSE(view.grids.empty());
  EXPECT_EQ(view.grids.back().size(), 4u);
  std::lock_guard<std::mutex> lock(shared().uiMu);
  EXPECT_FALSE(shared().stopAllowed);
  EXPECT_NE(shared().assessText.find("VELQOR PATH DIAGNOSTIC"), std::string::npos);
}

TEST_F(StateMachine, AssessmentCommand) {
  onAssess(view);
  EXPECT_EQ(view.status, "Run a test first — the assessment appears after it finishes.");
  EXPECT_TRUE(view.assessments.empty());
  {
    std::lock_guard<std::mutex> lock(shared().uiMu);
    shared().assessText = "REPORT\r\n";
  }
  onAssess(view);
  EXPECT_EQ(view.assessments, std::vector<std::string>{"REPORT\r\n"});
}
