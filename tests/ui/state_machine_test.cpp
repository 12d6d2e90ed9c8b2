#include <gtest/gtest.h>

#include "engine/run.h"
#include "support/scripted_path.h"
#include "support/test_support.h"
#include "ui/apply_ui.h"
#include "ui/fake_view.h"
#include "report/run_report.h"
#include "ui/run_commands.h"

namespace {

const std::string kEllipsis = "…";

// The window right after start-up, with the start-up check finished and applied.
configResult settings() {
  configResult r;
  r.config.Duration = std::chrono::seconds(40);
  r.config.Site = "configured site";
  r.config.NoASN = true;
  r.identity = testsupport::makeIdentity("198.18.4.0/23", "64500", "", "100.64.0.0/10");
  return r;
}

class StateMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    s.setStatusSafe("Checking for updates" + kEllipsis);  // start-up: the check is running
    applyUI(view, ws, s);
    EXPECT_EQ(view.enabled[control::startStop], false);
    EXPECT_EQ(view.enabled[control::update], false);
    s.startupCheckEnded("You are on the latest version (v" + testsupport::kVersion +
                        "). Type a host/IP, then click Start.");
    applyUI(view, ws, s);
  }

  // Start with the host text; the run is captured, not started.
  void start(const std::string& host) {
    view.host = host;
    onButton(view, ws, stored, s, [this](runRequest r) { runs.push_back(std::move(r)); });
  }
  void allowStop() { s.allowStop(); }

  const Config stored = settings().config;
  sharedState s;
  fakeView view;
  windowState ws;
  std::vector<runRequest> runs;
};

}  // namespace

TEST_F(StateMachine, StartUpUnlocksStartAndUpdateOnce) {
  EXPECT_EQ(view.status,
            "You are on the latest version (v" + testsupport::kVersion + "). Type a host/IP, then click Start.");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::update]);
  EXPECT_FALSE(view.enabled[control::assess]);
  EXPECT_EQ(view.focus, 1);
  applyUI(view, ws, s);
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
    EXPECT_FALSE(ws.model.runGoingOn());
    EXPECT_EQ(view.caption, "Start");
  }
}

TEST_F(StateMachine, AcceptedStartStopAndEnd) {
  start(" 192.0.2.1, 192.0.2.2 ");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].target, "192.0.2.1") << "the first of the list";
  EXPECT_EQ(runs[0].duration, std::chrono::seconds(40));
  EXPECT_TRUE(runs[0].noASN);
  EXPECT_EQ(windowDelivery(stored).site, "") << "runs from the window carry no site";
  EXPECT_EQ(ws.lastHost, "192.0.2.1, 192.0.2.2");
  EXPECT_EQ(view.caption, "Stop");
  EXPECT_FALSE(view.enabled[control::startStop]);
  EXPECT_FALSE(view.enabled[control::host]);
  EXPECT_FALSE(view.enabled[control::assess]);
  EXPECT_TRUE(view.enabled[control::update]) << "the Update button keeps its state";
  EXPECT_EQ(view.resets, 1);

  applyUI(view, ws, s);
  EXPECT_FALSE(view.enabled[control::startStop]) << "no Stop before 30 probes at hop 1";
  allowStop();
  applyUI(view, ws, s);
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_EQ(view.caption, "Stop");

  onButton(view, ws, stored, s, [this](runRequest r) { runs.push_back(r); });
  EXPECT_EQ(runs.size(), 1u) << "Stop starts nothing";
  EXPECT_TRUE(s.stopRequested());
  EXPECT_EQ(view.caption, "Stopping" + kEllipsis);
  EXPECT_FALSE(view.enabled[control::startStop]);

  s.setRowsSafe(std::vector<rowData>(3));
  s.setVerdictSafe("Assessment:  HEALTHY");
  s.markDoneSafe();
  applyUI(view, ws, s);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::host]);
  EXPECT_TRUE(view.enabled[control::assess]);
  EXPECT_EQ(view.verdict, "Assessment:  HEALTHY");
  ASSERT_FALSE(view.grids.empty());
  EXPECT_EQ(view.grids.back().size(), 3u);
  EXPECT_FALSE(ws.model.runGoingOn());
}

TEST_F(StateMachine, OnlyTheLastStatusOfATickShows) {
  size_t before = view.statusLog.size();
  s.setStatusSafe("one");
  s.setStatusSafe("two");
  s.setStatusSafe("three");
  applyUI(view, ws, s);
  ASSERT_EQ(view.statusLog.size(), before + 1);
  EXPECT_EQ(view.status, "three");
}

TEST_F(StateMachine, StopAllowedAndRunDoneOnTheSameTickGiveAnEnabledStart) {
  start("192.0.2.1");
  allowStop();
  s.markDoneSafe();
  applyUI(view, ws, s);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
}

TEST_F(StateMachine, StopBetweenTheRunsEndAndTheNextTick) {
  start("192.0.2.1");
  allowStop();
  applyUI(view, ws, s);
  s.markDoneSafe();
  onButton(view, ws, stored, s, [](runRequest) { ADD_FAILURE() << "no new run"; });
  EXPECT_EQ(view.caption, "Stopping" + kEllipsis);
  applyUI(view, ws, s);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_TRUE(view.enabled[control::host]);
}

TEST_F(StateMachine, AStopDoesNotCarryIntoTheNextRun) {
  start("192.0.2.1");
  allowStop();
  applyUI(view, ws, s);
  onButton(view, ws, stored, s, [](runRequest) { ADD_FAILURE() << "Stop starts nothing"; });
  EXPECT_TRUE(s.stopRequested());
  s.markDoneSafe();
  applyUI(view, ws, s);
  start("192.0.2.1");
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_FALSE(s.stopRequested()) << "the new run would end at once";
}

TEST_F(StateMachine, ARealShortRunNeverEnablesStop) {
  // A scripted 3-second run through the real run task body and callbacks.
  view.host = "192.0.2.50";
  testsupport::scriptedPath path;
  path.hop = testsupport::simplePath(4, "192.0.2.50");
  onButton(view, ws, stored, s, [&](runRequest r) {
    r.duration = std::chrono::seconds(3);
    // The path's probes and clock; the report layer, its analysis and the window's keeping of the
    // assessment as they are.
    auto svc = testsupport::scriptedServices(path);
    handOverToReport(svc, testsupport::makeBook("", "", "", ""), testsupport::scriptedReport(path, windowAssessmentSink(s)),
                     windowDelivery(stored));
    runTaskBody(r, svc, s);
  });
  applyUI(view, ws, s);
  EXPECT_EQ(view.stopEnables, 0);
  EXPECT_EQ(view.caption, "Start");
  EXPECT_TRUE(view.enabled[control::startStop]);
  EXPECT_EQ(view.status, "Done. Edit the Host and click Start to run again.");
  EXPECT_EQ(view.verdict.rfind("Assessment:  HEALTHY — No significant problem end-to-end.", 0), 0u) << view.verdict;
  ASSERT_FALSE(view.grids.empty());
  EXPECT_EQ(view.grids.back().size(), 4u);
  EXPECT_FALSE(s.take().stopAllowed);
  EXPECT_NE(s.assessment().find("VELQOR PATH DIAGNOSTIC"), std::string::npos);
}

TEST_F(StateMachine, AssessmentCommand) {
  onAssess(view, s);
  EXPECT_EQ(view.status, "Run a test first — the assessment appears after it finishes.");
  EXPECT_TRUE(view.assessments.empty());
  s.storeAssessment([] { return std::string("REPORT\r\n"); });
  onAssess(view, s);
  EXPECT_EQ(view.assessments, std::vector<std::string>{"REPORT\r\n"});
}
