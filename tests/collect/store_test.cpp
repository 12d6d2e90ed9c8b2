#include "collect/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "collect/migrations.h"
#include "collect/store_fixture.h"

using collecttest::storeTest;

namespace {

constexpr int64_t kDay = 1797292800;  // 2026-12-15T00:00:00Z

struct runSpec {
  int64_t started;
  const char* reporter;
  const char* verdict;
  runState state = runState::clean;
  const char* network = "";
  const char* from = "";
  const char* to = "";
  double loss = 0;
  const char* target = "example.net";
  bool own = false;  // loss inside the reporter's own network: a place of its own
};

std::string uuid(int n) {
  std::string tail = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

reportRecord reportOf(int n, const std::vector<runSpec>& runs) {
  reportRecord r;
  r.id = uuid(n);
  r.program = "velqor-diag";
  r.version = "1.7.3";
  r.reporter = runs.front().reporter;
  r.body = "{\"n\": " + std::to_string(n) + "}";
  for (const auto& s : runs) {
    runRecord run;
    run.family = "IPv4";
    run.started = s.started;
    run.target = s.target;
    run.verdict = s.verdict;
    run.state = s.state;
    if (s.state == runState::lossy) {
      onsetRecord o;
      o.hop = 3;
      o.address = s.to;
      o.network = s.network;
      o.asn = s.network[0] == 'A' ? std::string(s.network + 2) : "";
      o.owner = std::string(s.network) + " owner";
      o.linkFrom = s.from;
      o.cleanAddress = s.from;
      o.own = s.own;
      o.linkTo = s.own ? "" : s.to;
      if (s.own) o.linkFrom = "";
      o.loss = s.loss;
      run.onset = o;
    }
    r.runs.push_back(run);
  }
  return r;
}

runSpec lossy(int64_t at, const char* reporter, const char* verdict, const char* network, const char* from,
              const char* to, double loss) {
  return {kDay + at, reporter, verdict, runState::lossy, network, from, to, loss};
}

const timeWindow kWholeDay{kDay, kDay + 86400};

// Adds a report, and says why when the store did not keep it.
::testing::AssertionResult stores(reportStore& store, const reportRecord& r) {
  const addResult a = store.add(r, 1, kDay);
  if (a.outcome == addOutcome::stored) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (a.outcome == addOutcome::duplicate ? "a duplicate" : a.error);
}

}  // namespace

TEST_P(storeTest, StoresAReportOnceAndKeepsItsDocument) {
  const reportRecord rep = reportOf(1, {lossy(100, "desk-1", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 20)});
  ASSERT_TRUE(stores(*store_, rep));
  EXPECT_EQ(store_->add(rep, 1, kDay).outcome, addOutcome::duplicate);
  const auto runs = store_->runs({.window = kWholeDay});
  ASSERT_EQ(runs.error, "");
  ASSERT_EQ(runs.value.size(), 1u);
  const auto page = store_->run(runs.value[0].id);
  ASSERT_EQ(page.error, "");
  ASSERT_TRUE(page.value);
  EXPECT_EQ(page.value->body, rep.body);
  const runRow& r = page.value->run;
  EXPECT_EQ(r.reportId, rep.id);
  EXPECT_EQ(r.reporter, "desk-1");
  EXPECT_EQ(r.state, "lossy");
  ASSERT_TRUE(r.onset);
  EXPECT_EQ(r.onset->network, "AS64510");
  EXPECT_EQ(r.onset->asn, "64510");
  EXPECT_EQ(r.onset->linkFrom, "203.0.113.5");
  EXPECT_EQ(r.onset->address, "198.18.0.1");
  EXPECT_EQ(r.onset->hop, 3);
  EXPECT_DOUBLE_EQ(r.onset->loss, 20);
  EXPECT_FALSE(store_->run(r.id + 1000).value);
}

TEST_P(storeTest, OnsetTableGroupsANetworkAndLinkAcrossReporters) {
  const char* transit = "AS64510";
  const std::vector<std::vector<runSpec>> reports = {
      {lossy(100, "desk-a", "TRANSIT", transit, "203.0.113.5", "198.18.0.1", 20)},
      {lossy(200, "desk-b", "TRANSIT", transit, "203.0.113.5", "198.18.0.1", 30)},
      {lossy(300, "desk-a", "TRANSIT", transit, "203.0.113.5", "198.18.0.1", 40)},
      {lossy(400, "desk-b", "DESTINATION", transit, "203.0.113.5", "198.18.0.1", 25)},
      // The same network over another link is another row.
      {lossy(500, "desk-c", "TRANSIT", transit, "203.0.113.9", "198.18.0.1", 10)},
      // Loss from the customers' own routers: the link starts at the client, and each home is a place
      // of its own even where the routers' addresses are the same.
      {lossy(600, "desk-d", "CLIENT", "Client side", "", "192.168.1.1", 50)},
      {{kDay + 650, "desk-g", "CLIENT", runState::lossy, "Client side", "", "192.168.1.1", 40, "example.net", true}},
      {{kDay + 700, "desk-e", "HEALTHY"}},
      // Outside the window.
      {lossy(-10, "desk-f", "TRANSIT", transit, "203.0.113.5", "198.18.0.1", 90)},
      {lossy(86400, "desk-f", "TRANSIT", transit, "203.0.113.5", "198.18.0.1", 90)},
  };
  for (size_t i = 0; i < reports.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), reports[i])));

  const auto got = store_->onsets(kWholeDay);
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.value.size(), 4u);
  const onsetRow& top = got.value[0];
  EXPECT_EQ(top.network, transit);
  EXPECT_EQ(top.asn, "64510");
  EXPECT_EQ(top.linkFrom, "203.0.113.5");
  EXPECT_EQ(top.linkTo, "198.18.0.1");
  EXPECT_EQ(top.reporters, 2);
  EXPECT_EQ(top.runs, 4);
  EXPECT_DOUBLE_EQ(top.medianLoss, 27.5);
  EXPECT_EQ(top.firstSeen, kDay + 100);
  EXPECT_EQ(top.lastSeen, kDay + 400);
  EXPECT_EQ(top.verdicts, (std::vector<std::string>{"DESTINATION", "TRANSIT"}));
  // One reporter each: the latest first. Customers' own networks are one row, without a link.
  EXPECT_EQ(got.value[1].network, "Client side");
  EXPECT_TRUE(got.value[1].ownNetworks);
  EXPECT_EQ(got.value[1].linkTo, "");
  EXPECT_DOUBLE_EQ(got.value[1].medianLoss, 40);
  EXPECT_EQ(got.value[2].network, "Client side");
  EXPECT_FALSE(got.value[2].ownNetworks);
  EXPECT_DOUBLE_EQ(got.value[2].medianLoss, 50);
  EXPECT_EQ(got.value[3].linkFrom, "203.0.113.9");

  const auto hourly = store_->hourly(kWholeDay, 1);
  ASSERT_EQ(hourly.error, "");
  ASSERT_EQ(hourly.value.hours.size(), 1u);
  EXPECT_EQ(hourly.value.hours[0].hour, kDay);
  EXPECT_EQ(hourly.value.hours[0].lossy, 7);
  EXPECT_EQ(hourly.value.hours[0].clean, 1);
  ASSERT_EQ(hourly.value.networks.size(), 1u);
  EXPECT_EQ(hourly.value.networks[0].network, transit);
  EXPECT_EQ(hourly.value.networks[0].reporters, 3);  // the transit network's
  EXPECT_EQ(hourly.value.networks[0].lossyByHour, (std::vector<std::pair<int64_t, int64_t>>{{kDay, 5}}));
}

TEST_P(storeTest, LossInsideCustomersOwnNetworksIsOneRowWithAReporterEach) {
  // Three homes whose routers share an address, and one whose router differs.
  for (int i = 0; i < 4; i++) {
    const std::string reporter = "home-" + std::to_string(i);
    runSpec s = lossy(100 + i, "", "CLIENT", "Client side", "", i < 3 ? "192.168.1.1" : "10.0.0.1", 10.0 + i);
    s.reporter = reporter.c_str();
    s.own = true;
    ASSERT_TRUE(stores(*store_, reportOf(i, {s})));
  }
  const auto got = store_->onsets(kWholeDay);
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.value.size(), 1u);
  EXPECT_TRUE(got.value[0].ownNetworks);
  EXPECT_EQ(got.value[0].reporters, 4);
  EXPECT_EQ(got.value[0].runs, 4);
  EXPECT_DOUBLE_EQ(got.value[0].medianLoss, 11.5);
}

TEST_P(storeTest, AWindowCountsTheRunsInsideItWhereverItsEdgesFall) {
  // Runs of one place in three hours, two reporters; the hours' tallies serve whole hours, the runs
  // themselves the ragged edges.
  const std::vector<runSpec> specs = {
      lossy(100, "desk-a", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 10),
      lossy(3700, "desk-b", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 20),
      lossy(3800, "desk-a", "ISP", "AS64510", "203.0.113.5", "198.18.0.1", 30),
      lossy(7300, "desk-b", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 40),
      {kDay + 7350, "desk-c", "HEALTHY"},
  };
  for (size_t i = 0; i < specs.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), {specs[i]})));
  struct {
    const char* name;
    timeWindow window;
    int64_t runs, reporters;
    double median;
    int64_t first, last, clean;
  } cases[] = {
      {"whole hours only", {kDay, kDay + 3 * 3600}, 4, 2, 25, kDay + 100, kDay + 7300, 1},
      {"ragged at both ends", {kDay + 50, kDay + 7310}, 4, 2, 25, kDay + 100, kDay + 7300, 0},
      {"edges that cut runs off", {kDay + 150, kDay + 7250}, 2, 2, 25, kDay + 3700, kDay + 3800, 0},
      {"inside one hour", {kDay + 3750, kDay + 3850}, 1, 1, 30, kDay + 3800, kDay + 3800, 0},
      {"an hour and a bit", {kDay + 3600, kDay + 7301}, 3, 2, 30, kDay + 3700, kDay + 7300, 0},
  };
  for (const auto& c : cases) {
    const auto got = store_->onsets(c.window);
    ASSERT_EQ(got.error, "") << c.name;
    ASSERT_EQ(got.value.size(), 1u) << c.name;
    const onsetRow& r = got.value[0];
    EXPECT_EQ(r.runs, c.runs) << c.name;
    EXPECT_EQ(r.reporters, c.reporters) << c.name;
    EXPECT_DOUBLE_EQ(r.medianLoss, c.median) << c.name;
    EXPECT_EQ(r.firstSeen, c.first) << c.name;
    EXPECT_EQ(r.lastSeen, c.last) << c.name;
    const auto hours = store_->hourly(c.window, 5);
    int64_t lossy = 0, clean = 0;
    for (const auto& h : hours.value.hours) lossy += h.lossy, clean += h.clean;
    EXPECT_EQ(lossy, c.runs) << c.name;
    EXPECT_EQ(clean, c.clean) << c.name;
  }
}

TEST_P(storeTest, TheRollupsAreBuiltFromTheRunsStoredBeforeThem) {
  const std::vector<runSpec> specs = {
      lossy(100, "desk-a", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 10),
      lossy(3700, "desk-b", "ISP", "AS64496", "192.168.1.1", "203.0.113.1", 20),
      {kDay + 3750, "desk-c", "HEALTHY"},
  };
  for (size_t i = 0; i < specs.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), {specs[i]})));
  const auto before = store_->onsets(kWholeDay);
  store_.reset();
  // As a database of the first schema step would be: the runs without their rollups.
  std::string error;
  auto raw = collecttest::rawSession(db_, error);
  ASSERT_TRUE(raw) << error;
  for (const char* sql :
       {"DROP TABLE onset_hours", "DROP TABLE run_hours", "DELETE FROM schema_migrations WHERE version = 2"})
    ASSERT_EQ(raw->run(sql).error, "") << sql;
  raw.reset();
  store_ = reportStore::open(db_, error);
  ASSERT_TRUE(store_) << error;
  const auto after = store_->onsets(kWholeDay);
  ASSERT_EQ(after.value.size(), before.value.size());
  for (size_t i = 0; i < after.value.size(); i++) {
    EXPECT_EQ(after.value[i].network, before.value[i].network);
    EXPECT_EQ(after.value[i].runs, before.value[i].runs);
    EXPECT_EQ(after.value[i].reporters, before.value[i].reporters);
    EXPECT_EQ(after.value[i].lastSeen, before.value[i].lastSeen);
  }
  const auto hours = store_->hourly(kWholeDay, 5);
  ASSERT_EQ(hours.value.hours.size(), 2u);
  EXPECT_EQ(hours.value.hours[1].clean, 1);
}

TEST_P(storeTest, RunsNarrowByReporterTargetVerdictAndTime) {
  std::vector<runSpec> specs = {
      {kDay + 10, "desk-a", "HEALTHY"},
      {kDay + 20, "desk-a", "ISP", runState::lossy, "AS64496", "192.168.1.1", "203.0.113.1", 30},
      {kDay + 30, "desk-b", "ISP", runState::lossy, "AS64496", "192.168.1.1", "203.0.113.1", 30, "other.example"},
      {kDay + 40, "desk-b", "HEALTHY", runState::clean, "", "", "", 0, "other.example"},
  };
  for (size_t i = 0; i < specs.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), {specs[i]})));
  struct {
    const char* name;
    runFilter filter;
    std::vector<int64_t> started;  // newest first
  } cases[] = {
      {"everything", {.window = kWholeDay}, {kDay + 40, kDay + 30, kDay + 20, kDay + 10}},
      {"one reporter", {.reporter = "desk-a", .window = kWholeDay}, {kDay + 20, kDay + 10}},
      {"a reporter no one is", {.reporter = "desk-z", .window = kWholeDay}, {}},
      {"one target", {.target = "other.example", .window = kWholeDay}, {kDay + 40, kDay + 30}},
      {"one verdict", {.verdict = "ISP", .window = kWholeDay}, {kDay + 30, kDay + 20}},
      {"all three",
       {.reporter = "desk-b", .target = "other.example", .verdict = "ISP", .window = kWholeDay},
       {kDay + 30}},
      {"a window", {.window = {kDay + 15, kDay + 35}}, {kDay + 30, kDay + 20}},
      {"a limit", {.window = kWholeDay, .limit = 1}, {kDay + 40}},
      // Text that would be SQL if it were ever pasted into a statement.
      {"a reporter named like SQL", {.reporter = "x' OR '1'='1", .window = kWholeDay}, {}},
  };
  for (const auto& c : cases) {
    const auto got = store_->runs(c.filter);
    ASSERT_EQ(got.error, "") << c.name;
    std::vector<int64_t> started;
    for (const auto& r : got.value) started.push_back(r.started);
    EXPECT_EQ(started, c.started) << c.name;
  }
}

TEST_P(storeTest, ConcurrentPostsOfTheSameReportsStoreEachOnce) {
  constexpr int kReports = 120, kThreads = 12;
  std::vector<reportRecord> reports;
  for (int i = 0; i < kReports; i++)
    reports.push_back(reportOf(i, {lossy(i, "desk", "ISP", "AS64496", "192.168.1.1", "203.0.113.1", 5)}));
  std::atomic<int> stored{0}, duplicate{0}, unavailable{0};
  std::vector<std::thread> threads;
  // Every report is posted by two threads, so the copies race each other.
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = t % (kThreads / 2); i < kReports; i += kThreads / 2) {
        switch (store_->add(reports[static_cast<size_t>(i)], 1, kDay).outcome) {
          case addOutcome::stored:
            stored++;
            break;
          case addOutcome::duplicate:
            duplicate++;
            break;
          case addOutcome::unavailable:
            unavailable++;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored, kReports);
  EXPECT_EQ(duplicate, kReports);
  EXPECT_EQ(unavailable, 0);
  const auto runs = store_->runs({.window = kWholeDay, .limit = 1000});
  EXPECT_EQ(runs.value.size(), static_cast<size_t>(kReports));
  const auto table = store_->onsets(kWholeDay);
  ASSERT_EQ(table.value.size(), 1u);
  EXPECT_EQ(table.value[0].runs, kReports);
}

TEST_P(storeTest, CredentialsAndSessions) {
  for (auto kind : {credentialKind::reporter, credentialKind::viewer}) {
    EXPECT_EQ(store_->addCredential(kind, "ops", "hash-1", kDay), "");
    EXPECT_EQ(store_->addCredential(kind, "ops", "hash-2", kDay), "the name ops is taken");
    EXPECT_EQ(store_->addCredential(kind, "night", "hash-3", kDay), "");
    const auto byHash = store_->credentialByHash(kind, "hash-3");
    ASSERT_TRUE(byHash.value);
    EXPECT_EQ(byHash.value->name, "night");
    EXPECT_TRUE(store_->credentialByHash(kind, "hash-3", "night").value);
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-3", "ops").value);
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-2").value);
    EXPECT_EQ(store_->credentials(kind).value.size(), 2u);
    EXPECT_EQ(store_->removeCredential(kind, "ops"), "");
    EXPECT_EQ(store_->removeCredential(kind, "ops"), "there is none named ops");
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-1").value);
  }
  const int64_t viewer = store_->credentialByHash(credentialKind::viewer, "hash-3").value->id;
  ASSERT_EQ(store_->addSession("s-1", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->sessionViewer("s-1", kDay + 59).value->name, "night");
  EXPECT_FALSE(store_->sessionViewer("s-1", kDay + 60).value) << "expired";
  EXPECT_FALSE(store_->sessionViewer("s-2", kDay).value);
  ASSERT_EQ(store_->addSession("s-3", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->dropSession("s-3"), "");
  EXPECT_FALSE(store_->sessionViewer("s-3", kDay).value);
  // Removing a viewer ends its sessions.
  ASSERT_EQ(store_->addSession("s-4", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->removeCredential(credentialKind::viewer, "night"), "");
  EXPECT_FALSE(store_->sessionViewer("s-4", kDay).value);
}

TEST_P(storeTest, ReopeningKeepsTheDataAndANewerSchemaIsRefused) {
  ASSERT_TRUE(stores(*store_, reportOf(1, {{kDay, "desk-a", "HEALTHY"}})));
  store_.reset();
  std::string error;
  store_ = reportStore::open(db_, error);
  ASSERT_TRUE(store_) << error;
  EXPECT_EQ(store_->runs({.window = kWholeDay}).value.size(), 1u);
  store_.reset();
  // A step a newer collector made.
  auto raw = collecttest::rawSession(db_, error);
  ASSERT_TRUE(raw) << error;
  ASSERT_EQ(raw->run("INSERT INTO schema_migrations (version, applied) VALUES (99, 0)").error, "");
  EXPECT_FALSE(reportStore::open(db_, error));
  EXPECT_EQ(error,
            "the database has schema version 99, newer than this program's " + std::to_string(newestMigration()));
}

ZELK_STORE_BACKENDS(storeTest);
