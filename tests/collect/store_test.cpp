/*
 * Checks the report store through its public calls, with the same expectations on SQLite and
 * PostgreSQL. Most tests describe runs as short runSpec rows, turn them into a report with
 * reportOf, hand it over through stores or add, and then read it back through runs, onsets and
 * hourly, comparing with figures worked out by hand. Times are offsets from one fixed midnight, so
 * the hour a run falls in can be read off its number. The fixture gives every test an empty
 * database, so ids and counts start afresh, while the token numbers given to reporter names last
 * for the whole process. One suite replaces that database with rows written through a raw session,
 * and others cover credentials, sessions, enrollment and reopening.
 */
#include "collect/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "collect/migrations.h"
#include "collect/store_fixture.h"

using collecttest::storeTest;

namespace {

// Being midnight UTC, this is also the start of an hour, which the hourly expectations need:
// offset 3500 is in the first hour, 3700 in the second and 7300 in the third.
constexpr int64_t kDay = 1797292800;  // 2026-12-15T00:00:00Z

// An aggregate filled by position, so the order of the fields is part of every table below; a
// clean run needs just the first three. The pointers are not owned: text built at run time must
// outlive the spec until reportOf has copied it.
struct runSpec {
  int64_t started;
  const char* reporter;
  const char* verdict;
  runState state = runState::clean;
  const char* network = "";
  // The two ends of the lossy link. In reportOf, from becomes the onset's linkFrom and
  // cleanAddress, and to becomes its linkTo and address.
  const char* from = "";
  const char* to = "";
  double loss = 0;
  const char* target = "example.net";
  bool own = false;  // loss inside the reporter's own network: a place of its own
};

// Pads the number to the twelve digits of the last group, so uuid(42) ends in 000000000042. The
// same number gives the same id, which is how a test makes a duplicate on purpose or, by counting
// up, avoids one.
std::string uuid(int n) {
  std::string tail = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

// Builds one report from runs that may name different reporters; the report takes the first one's
// name, so runs must not be empty. The number n decides the id and the body, which makes the body
// recognisable when it is read back.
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
    // Clean runs carry no onset at all, so the network, link and loss of their spec are dropped
    // here.
    if (s.state == runState::lossy) {
      onsetRecord o;
      o.hop = 3;
      o.address = s.to;
      o.network = s.network;
      // Cuts the number out of a network name that begins with A: "AS64510" gives "64510", while
      // "Client side" gives an empty asn.
      o.asn = s.network[0] == 'A' ? std::string(s.network + 2) : "";
      o.owner = std::string(s.network) + " owner";
      o.linkFrom = s.from;
      o.cleanAddress = s.from;
      o.own = s.own;
      // Loss inside the reporter's own network has no link, so both ends are blanked, while
      // address keeps the router. That lets a test give homes different routers and still expect
      // them in one row.
      o.linkTo = s.own ? "" : s.to;
      if (s.own) o.linkFrom = "";
      o.loss = s.loss;
      run.onset = o;
    }
    r.runs.push_back(run);
  }
  return r;
}

// Takes the time as seconds from kDay, unlike a runSpec written out in braces, which needs the
// full time. Negative offsets and those from 86400 up fall outside kWholeDay.
runSpec lossy(int64_t at, const char* reporter, const char* verdict, const char* network, const char* from,
              const char* to, double loss) {
  return {kDay + at, reporter, verdict, runState::lossy, network, from, to, loss};
}

// The start belongs to the window and the end does not: a run at kDay is counted, one at kDay +
// 86400 is not.
const timeWindow kWholeDay{kDay, kDay + 86400};

// A reporter token and source network per reporter name, as if each name were an installation of its
// own; the tests of counting by token give theirs explicitly.
int64_t tokenOf(const std::string& reporter) {
  static std::map<std::string, int64_t> ids;
  // The size is read before emplace inserts, so the first name gets 1 and the second 2; for a
  // known name emplace changes nothing and returns the entry already there. The map has no lock,
  // so threads must pass a token of their own, as the concurrent test does.
  return ids.emplace(reporter, static_cast<int64_t>(ids.size()) + 1).first->second;
}

std::string networkOf(const std::string& reporter) {
  return "198.51." + std::to_string(tokenOf(reporter) % 250) + ".0/24";
}

// Adds a report, and says why when the store did not keep it.
::testing::AssertionResult stores(reportStore& store, const reportRecord& r, std::optional<int64_t> token = {},
                                  std::optional<std::string> network = {}) {
  // No credential is created for these token ids; the tests rely on add accepting an id that no
  // credential row has.
  const addResult a = store.add(r, token.value_or(tokenOf(r.reporter)), network.value_or(networkOf(r.reporter)), kDay);
  if (a.outcome == addOutcome::stored) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (a.outcome == addOutcome::duplicate ? "a duplicate" : a.error);
}

}  // namespace

TEST_P(storeTest, StoresAReportOnceAndKeepsItsDocument) {
  const reportRecord rep = reportOf(1, {lossy(100, "desk-1", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 20)});
  ASSERT_TRUE(stores(*store_, rep));
  // The copy comes with a different source network and is still a duplicate: the report's id
  // decides, not where it was sent from.
  EXPECT_EQ(store_->add(rep, 1, "", kDay).outcome, addOutcome::duplicate);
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
  // A run id that does not exist gives an empty value, which callers must tell apart from a failed
  // query by looking at error.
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
  // The index becomes the report's number, so each report has its own id and none is turned away
  // as a duplicate.
  for (size_t i = 0; i < reports.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), reports[i])));

  const auto got = store_->onsets(kWholeDay);
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.value.size(), 4u);
  // The row with the most reporters comes first. It joins the runs at 100, 200, 300 and 400, from
  // desk-a and desk-b; their losses sort to 20, 25, 30, 40, and the median is the mean of the
  // middle two, 27.5. The DESTINATION run is among them because the verdict is collected in the
  // row and does not split it.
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
  // The last three rows have one reporter each and follow by their latest run: 650 for the own
  // networks, 600 for the other client side, 500 for this link.
  EXPECT_EQ(got.value[3].linkFrom, "203.0.113.9");

  const auto hourly = store_->hourly(kWholeDay, 1);
  ASSERT_EQ(hourly.error, "");
  // All eight runs in the window started within 700 seconds of midnight. The other 23 hours have
  // no runs and are left out, not returned as zeros.
  ASSERT_EQ(hourly.value.hours.size(), 1u);
  EXPECT_EQ(hourly.value.hours[0].hour, kDay);
  EXPECT_EQ(hourly.value.hours[0].lossy, 7);
  EXPECT_EQ(hourly.value.hours[0].clean, 1);
  // The second argument of hourly limits the networks, not the hours: the lossy count above still
  // includes the two client side runs, although only the transit network is listed.
  ASSERT_EQ(hourly.value.networks.size(), 1u);
  EXPECT_EQ(hourly.value.networks[0].network, transit);
  EXPECT_EQ(hourly.value.networks[0].reporters, 3);  // the transit network's
  // Here the network is counted over all its links: four runs on the first and one on the second
  // make 5, and desk-c brings the reporters to 3.
  EXPECT_EQ(hourly.value.networks[0].lossyByHour, (std::vector<std::pair<int64_t, int64_t>>{{kDay, 5}}));
}

TEST_P(storeTest, LossInsideCustomersOwnNetworksIsOneRowWithAReporterEach) {
  // Three homes whose routers share an address, and one whose router differs.
  for (int i = 0; i < 4; i++) {
    const std::string reporter = "home-" + std::to_string(i);
    runSpec s = lossy(100 + i, "", "CLIENT", "Client side", "", i < 3 ? "192.168.1.1" : "10.0.0.1", 10.0 + i);
    // The spec only points into the local string, which lives until the end of this pass; reportOf
    // copies the name before that.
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
  // The losses are 10, 11, 12 and 13, so the median is 11.5. A fourth home with another router
  // must not open a second row.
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
  // The expected figures follow from the runs at 100, 3700, 3800 and 7300 with losses 10, 20, 30
  // and 40. A window from 150 to 7250 cuts off the first and the last and leaves 20 and 30, median
  // 25. One from 3600 to 7301 keeps the last three, median 30, since a run at 7300 lies just
  // before the end. The clean run at 7350 is counted only by the window that covers all three
  // hours.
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
    // The hourly counts must add up to the same runs as the onset table for the same window, also
    // where an edge cuts through an hour.
    const auto hours = store_->hourly(c.window, 5);
    int64_t lossy = 0, clean = 0;
    for (const auto& h : hours.value.hours) lossy += h.lossy, clean += h.clean;
    EXPECT_EQ(lossy, c.runs) << c.name;
    EXPECT_EQ(clean, c.clean) << c.name;
  }
}

// A suite of its own that inherits the fixture for db_, store_ and the cleanup, and then puts an
// older database in the place of the fresh one. Deriving does not run the storeTest cases again,
// and the suite needs its own instantiation.
class olderStoreTest : public storeTest {
 protected:
  void olderDatabase(int step);
};

// Rebuilds the database as schema step 1 or 2 left it, opens it with the current store and checks
// the counts. It can be called repeatedly in one test because it starts by wiping what the last
// call left.
void olderStoreTest::olderDatabase(int step) {
  // The store must let go of the database before its file is removed or its schema dropped.
  store_.reset();
  if (GetParam() == "postgres") {
    std::string error;
    auto s = collecttest::rawSession(db_, error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->run("DROP SCHEMA public CASCADE").error, "");
    ASSERT_EQ(s->run("CREATE SCHEMA public").error, "");
  } else {
    std::filesystem::remove(db_);
  }
  // As the first collector wrote them: reporters by the name in the document, no rollups. Token 7 sent
  // two reports under two names; token 8 one lossy and one clean, and was removed since.
  std::string error;
  auto raw = collecttest::rawSession(db_, error);
  ASSERT_TRUE(raw) << error;
  // Stops at the first step, so that the rows below go into the old tables and the later steps
  // find data to convert.
  ASSERT_EQ(migrate(*raw, 1), "");
  const char* rows[] = {
      // Ids as the database gives them, so that PostgreSQL's sequences know them.
      "INSERT INTO reporters (name) VALUES ('a'), ('b'), ('c')",
      "INSERT INTO reporter_tokens (name, token_hash, created) VALUES ('t1', 'h1', 0), ('t2', 'h2', 0), "
      "('t3', 'h3', 0), ('t4', 'h4', 0), ('t5', 'h5', 0), ('t6', 'h6', 0), ('t7', 'h7', 0), ('t8', 'h8', 0)",
      "DELETE FROM reporter_tokens WHERE name = 't8'",
      "INSERT INTO onsets (network, link_from, link_to, own, asn, owner) "
      "VALUES ('AS64510', '203.0.113.5', '198.18.0.1', 0, '64510', 'CARRIER-X')",
      "INSERT INTO reports (id, received, token_id, program, version, body) VALUES "
      "('r1', 0, 7, 'velqor-diag', '1.7.3', '{}'), ('r2', 0, 7, 'velqor-diag', '1.7.3', '{}'), "
      "('r3', 0, 8, 'velqor-diag', '1.7.3', '{}'), ('r4', 0, 8, 'velqor-diag', '1.7.3', '{}')",
  };
  for (const char* sql : rows) ASSERT_EQ(raw->run(sql).error, "") << sql;
  // Three names but two tokens: a and b came in reports of token 7, c in those of token 8.
  // Counting by name would give 3 reporters where 2 are expected.
  struct {
    const char* report;
    int64_t at;
    const char* reporter;
    bool lossy;
    double loss;
  } runs[] = {{"r1", 100, "a", true, 10},
              {"r2", 3700, "b", true, 20},
              {"r3", 3800, "c", true, 30},
              {"r4", 3750, "c", false, 0}};
  for (const auto& r : runs) {
    // Reporter and onset ids are looked up, not assumed. For a clean run $6 is 0, the subquery
    // finds no row, and onset_id becomes NULL, which marks the run as having no place of loss.
    ASSERT_EQ(
        raw->run("INSERT INTO runs (report_id, family, started, reporter_id, target, verdict, state, onset_id, "
                 "onset_hop, onset_address, onset_asn, onset_owner, onset_from, onset_loss) VALUES ($1, 'IPv4', "
                 "$2, (SELECT id FROM reporters WHERE name = $3), 'example.net', $4, $5, "
                 "(SELECT id FROM onsets WHERE $6 = 1), 3, '198.18.0.1', '64510', 'CARRIER-X', '203.0.113.5', $7)",
                 {r.report, kDay + r.at, r.reporter, r.lossy ? "TRANSIT" : "HEALTHY", r.lossy ? "lossy" : "clean",
                  int64_t{r.lossy}, r.loss})
            .error,
        "");
  }
  // Step 2 runs after the inserts so that it has to work on existing runs. Without it, opening the
  // store takes the database from step 1 all the way.
  if (step == 2) {
    ASSERT_EQ(migrate(*raw, 2), "");
  }
  raw.reset();
  store_ = reportStore::open(db_, error);
  ASSERT_TRUE(store_) << error;
  // The first window holds the lossy runs at 100, 3700 and 3800, from tokens 7 and 8. The second
  // ends at 3790, which leaves the first two, both of token 7: one reporter in spite of two names.
  struct {
    const char* name;
    timeWindow window;
    int64_t runs, reporters;
  } cases[] = {
      {"two whole hours", {kDay, kDay + 7200}, 3, 2},
      // The edges read the runs themselves: their token came from their report.
      {"ragged", {kDay + 50, kDay + 3790}, 2, 1},
  };
  for (const auto& c : cases) {
    const auto got = store_->onsets(c.window);
    ASSERT_EQ(got.error, "") << c.name;
    ASSERT_EQ(got.value.size(), 1u) << c.name;
    EXPECT_EQ(got.value[0].runs, c.runs) << c.name;
    EXPECT_EQ(got.value[0].reporters, c.reporters) << c.name;
    EXPECT_EQ(got.value[0].sourceNetworks, 0) << c.name << ": not known for runs stored before";
  }
  const auto hours = store_->hourly(kWholeDay, 5);
  ASSERT_EQ(hours.value.hours.size(), 2u);
  EXPECT_EQ(hours.value.hours[0].lossy, 1);
  EXPECT_EQ(hours.value.hours[1].lossy, 2);
  EXPECT_EQ(hours.value.hours[1].clean, 1);
  // New reports count beside the old.
  ASSERT_TRUE(stores(*store_, reportOf(9, {lossy(7000, "d", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 40)}), 8,
                     "203.0.113.0/24"));
  const auto after = store_->onsets(kWholeDay);
  // Still a single row although the new report names another owner than the old rows do: the owner
  // is not part of what makes a place.
  ASSERT_EQ(after.value.size(), 1u);
  EXPECT_EQ(after.value[0].runs, 4);
  // The new report came from token 8, which the old runs already count, so there are still two
  // reporters. Its network is the only one known, hence one source network.
  EXPECT_EQ(after.value[0].reporters, 2);
  EXPECT_EQ(after.value[0].sourceNetworks, 1);
  // The tokens keep their ids, and a new one gets none that runs already name.
  EXPECT_EQ(store_->credentialByHash(credentialKind::reporter, "h7").value->id, 7);
  ASSERT_EQ(store_->addCredential(credentialKind::reporter, "t9", "h9", kDay), "");
  // Id 8 is free in the token table but still named by r3 and r4. Taking the highest remaining id
  // plus one would give 8 and hand those runs to the new token.
  EXPECT_GT(store_->credentialByHash(credentialKind::reporter, "h9").value->id, 8);
}

TEST_P(olderStoreTest, AnOlderDatabaseGetsRollupsThatCountByTokenAndGivesNoIdTwice) {
  // As the first collector left it, and as the second did, with its hourly counts filled.
  for (int step : {1, 2}) {
    SCOPED_TRACE("a database of step " + std::to_string(step));
    olderDatabase(step);
    // A failed ASSERT inside olderDatabase returns only from that function, so the loop has to
    // stop by itself.
    if (HasFatalFailure()) return;
  }
}

ZELK_STORE_BACKENDS(olderStoreTest);

TEST_P(storeTest, ReportersCountPerTokenAndSourcesPerNetworkWhateverTheNamesSay) {
  // One token sends forty reports under forty names, across three hours, from one network.
  const char* net1 = "127.0.1.0/24";
  for (int i = 0; i < 40; i++) {
    const std::string name = "customer-00" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    // One run every 250 seconds: number 14 falls at 3600, the start of the second hour, and number
    // 39 at 9850, in the third.
    runSpec s = lossy(100 + i * 250, "", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 20);
    s.reporter = name.c_str();
    ASSERT_TRUE(stores(*store_, reportOf(i, {s}), 1, std::string(net1)));
  }
  // Uses EXPECT because a lambda that returns a value cannot contain ASSERT, which returns
  // nothing. An empty result therefore gives a blank row instead of an access past the end.
  auto top = [this](timeWindow w) {
    const auto got = store_->onsets(w);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.value.size(), 1u);
    return got.value.empty() ? onsetRow{} : got.value[0];
  };
  EXPECT_EQ(top(kWholeDay).runs, 40);
  EXPECT_EQ(top(kWholeDay).reporters, 1);
  EXPECT_EQ(top(kWholeDay).sourceNetworks, 1);
  // A second token from the same network, then a third from another: in an hour of their own, so
  // that a window over several hours must not add up each hour's distinct counts.
  ASSERT_TRUE(stores(
      *store_, reportOf(100, {lossy(4000, "customer-0000", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 30)}), 2,
      std::string(net1)));
  ASSERT_TRUE(stores(
      *store_, reportOf(101, {lossy(9000, "customer-0001", "TRANSIT", "AS64510", "203.0.113.5", "198.18.0.1", 30)}), 3,
      std::string("127.0.2.0/24")));
  // Token 1 is seen in all three hours, token 2 only in the second and token 3 only in the third.
  // Adding up the hours' distinct reporters would give 1 + 2 + 2 = 5 for the day instead of 3, and
  // the networks 1 + 1 + 2 = 4 instead of 2.
  struct {
    const char* name;
    timeWindow window;
    int64_t reporters, networks;
  } cases[] = {
      {"the day", kWholeDay, 3, 2},
      {"whole hours", {kDay, kDay + 3 * 3600}, 3, 2},
      {"ragged edges", {kDay + 50, kDay + 9001}, 3, 2},
      {"the first two hours", {kDay, kDay + 7200}, 2, 1},
      {"inside the first hour", {kDay + 200, kDay + 3000}, 1, 1},
  };
  for (const auto& c : cases) {
    const onsetRow r = top(c.window);
    EXPECT_EQ(r.reporters, c.reporters) << c.name;
    EXPECT_EQ(r.sourceNetworks, c.networks) << c.name;
    const auto hourly = store_->hourly(c.window, 5);
    ASSERT_EQ(hourly.value.networks.size(), 1u) << c.name;
    EXPECT_EQ(hourly.value.networks[0].reporters, c.reporters) << c.name;
    EXPECT_EQ(hourly.value.networks[0].sourceNetworks, c.networks) << c.name;
  }
  // The names stay what the runs are shown and filtered by.
  EXPECT_EQ(store_->runs({.reporter = "customer-0039", .window = kWholeDay}).value.size(), 1u);
}

TEST_P(storeTest, RunsNarrowByReporterTargetVerdictAndTime) {
  std::vector<runSpec> specs = {
      {kDay + 10, "desk-a", "HEALTHY"},
      {kDay + 20, "desk-a", "ISP", runState::lossy, "AS64496", "192.168.1.1", "203.0.113.1", 30},
      {kDay + 30, "desk-b", "ISP", runState::lossy, "AS64496", "192.168.1.1", "203.0.113.1", 30, "other.example"},
      {kDay + 40, "desk-b", "HEALTHY", runState::clean, "", "", "", 0, "other.example"},
  };
  for (size_t i = 0; i < specs.size(); i++) ASSERT_TRUE(stores(*store_, reportOf(static_cast<int>(i), {specs[i]})));
  // A field left out of a filter does not narrow, and those given must all match. Designated
  // initializers have to follow the order in which runFilter declares its fields. A filter that
  // matches nothing gives an empty list without an error.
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
    // Compares the order as well as the contents, so the limit of 1 also shows that the newest run
    // is the one kept.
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
      // Threads t and t + 6 start at the same index and step by 6, so both post the same 20
      // reports: 240 posts for 120 reports. kThreads must stay even for each report to have
      // exactly two senders.
      for (int i = t % (kThreads / 2); i < kReports; i += kThreads / 2) {
        switch (store_->add(reports[static_cast<size_t>(i)], 1, "203.0.113.0/24", kDay).outcome) {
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
  // The threads only count outcomes; the checks wait until all have been joined and the totals are
  // final.
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored, kReports);
  EXPECT_EQ(duplicate, kReports);
  // Waiting for another writer is fine, but giving up is not: contention must not surface as
  // unavailable.
  EXPECT_EQ(unavailable, 0);
  // The limit is set well above kReports so that it cannot hide a missing or doubled run.
  const auto runs = store_->runs({.window = kWholeDay, .limit = 1000});
  EXPECT_EQ(runs.value.size(), static_cast<size_t>(kReports));
  const auto table = store_->onsets(kWholeDay);
  ASSERT_EQ(table.value.size(), 1u);
  // All reports name the same link, so the threads also race to create that one place. A duplicate
  // that was counted before being turned away would push this above 120.
  EXPECT_EQ(table.value[0].runs, kReports);
}

TEST_P(storeTest, CredentialsAndSessions) {
  // The same names and hashes are used for each kind, so this also shows that names need to be
  // unique only within a kind.
  for (auto kind : {credentialKind::reporter, credentialKind::viewer, credentialKind::enrollKey}) {
    EXPECT_EQ(store_->addCredential(kind, "ops", "hash-1", kDay), "");
    EXPECT_EQ(store_->addCredential(kind, "ops", "hash-2", kDay), "the name ops is taken");
    EXPECT_EQ(store_->addCredential(kind, "night", "hash-3", kDay), "");
    const auto byHash = store_->credentialByHash(kind, "hash-3");
    ASSERT_TRUE(byHash.value);
    EXPECT_EQ(byHash.value->name, "night");
    EXPECT_TRUE(store_->credentialByHash(kind, "hash-3", "night").value);
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-3", "ops").value);
    // The refused add must leave nothing behind, so its hash is not found.
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-2").value);
    EXPECT_EQ(store_->credentials(kind).value.size(), 2u);
    EXPECT_EQ(store_->removeCredential(kind, "ops"), "");
    EXPECT_EQ(store_->removeCredential(kind, "ops"), "there is none named ops");
    EXPECT_FALSE(store_->credentialByHash(kind, "hash-1").value);
  }
  // The loop removed ops but left night, whose id is used for the sessions.
  const int64_t viewer = store_->credentialByHash(credentialKind::viewer, "hash-3").value->id;
  ASSERT_EQ(store_->addSession("s-1", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->sessionViewer("s-1", kDay + 59).value->name, "night");
  // The expiry time itself is already too late: with an expiry of kDay + 60 the last valid second
  // is kDay + 59.
  EXPECT_FALSE(store_->sessionViewer("s-1", kDay + 60).value) << "expired";
  EXPECT_FALSE(store_->sessionViewer("s-2", kDay).value);
  ASSERT_EQ(store_->addSession("s-3", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->dropSession("s-3"), "");
  EXPECT_FALSE(store_->sessionViewer("s-3", kDay).value);
  // Removing a viewer ends its sessions.
  ASSERT_EQ(store_->addSession("s-4", viewer, kDay + 60, kDay), "");
  EXPECT_EQ(store_->removeCredential(credentialKind::viewer, "night"), "");
  // Asked at kDay, a minute before the session would expire, so only the viewer's removal can
  // explain the missing session.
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
  // Opening must fail before the store touches tables it does not know. The fake version does no
  // harm to later tests, since each starts from an empty database.
  EXPECT_FALSE(reportStore::open(db_, error));
  EXPECT_EQ(error,
            "the database has schema version 99, newer than this program's " + std::to_string(newestMigration()));
}

TEST_P(storeTest, AnEnrollmentKeyMakesReporterTokensThatOutliveIt) {
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", "key-hash", kDay), "");
  ASSERT_EQ(store_->addCredential(credentialKind::reporter, "by-hand", "hand-hash", kDay), "");
  const auto key = store_->credentialByHash(credentialKind::enrollKey, "key-hash");
  ASSERT_TRUE(key.value);
  EXPECT_FALSE(store_->credentialByHash(credentialKind::reporter, "key-hash").value) << "a key is no token";
  std::vector<int64_t> ids;
  for (const char* hash : {"t-1", "t-2"}) {
    // The returned id must be the one a lookup by hash finds, because reports are counted under
    // it.
    const auto made = store_->addEnrolledToken(*key.value, hash, kDay + 5);
    ASSERT_EQ(made.error, "");
    const auto found = store_->credentialByHash(credentialKind::reporter, hash);
    ASSERT_TRUE(found.value);
    EXPECT_EQ(found.value->id, made.value);
    EXPECT_TRUE(found.value->byKey);
    ids.push_back(made.value);
  }
  EXPECT_FALSE(store_->credentialByHash(credentialKind::reporter, "hand-hash").value->byKey);
  EXPECT_NE(ids[0], ids[1]);
  // The hand-made tokens are listed by name; the enrolled ones as a count under their key.
  const auto tokens = store_->credentials(credentialKind::reporter);
  ASSERT_EQ(tokens.value.size(), 1u);
  EXPECT_EQ(tokens.value[0].name, "by-hand");
  const auto keys = store_->credentials(credentialKind::enrollKey);
  ASSERT_EQ(keys.value.size(), 1u);
  EXPECT_EQ(keys.value[0].enrolled, 2);
  // A removed key enrolls no more (it is not found), and what it made keeps reporting.
  EXPECT_EQ(store_->removeCredential(credentialKind::enrollKey, "desk-app"), "");
  EXPECT_FALSE(store_->credentialByHash(credentialKind::enrollKey, "key-hash").value);
  EXPECT_TRUE(store_->credentialByHash(credentialKind::reporter, "t-1").value);
}

TEST_P(storeTest, ARemovedCredentialsIdIsNeverGivenAgain) {
  // A new token with the id of a removed one would take over its runs and its rate limit.
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", "key-hash", kDay), "");
  // A copy, because the id is compared at the end, after the key itself has been removed.
  const credential key = *store_->credentialByHash(credentialKind::enrollKey, "key-hash").value;
  for (const char* name : {"a", "b"})
    ASSERT_EQ(store_->addCredential(credentialKind::reporter, name, std::string("hash-") + name, kDay), "");
  const int64_t b = store_->credentialByHash(credentialKind::reporter, "hash-b").value->id;
  ASSERT_EQ(store_->removeCredential(credentialKind::reporter, "b"), "");
  const auto enrolled = store_->addEnrolledToken(key, "hash-c", kDay);
  ASSERT_EQ(enrolled.error, "");
  // b had the highest id when it was removed, the case where a highest-plus-one scheme would give
  // it out again. Enrolled and hand-made tokens draw from the same ids, so an enrolled one must
  // not get it either.
  EXPECT_GT(enrolled.value, b);
  ASSERT_EQ(store_->removeCredential(credentialKind::enrollKey, "desk-app"), "");
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", "key-hash-2", kDay), "");
  // The name is free again after the removal, but the new key is a different credential with a
  // higher id.
  EXPECT_GT(store_->credentialByHash(credentialKind::enrollKey, "key-hash-2").value->id, key.id);
}

TEST_P(storeTest, EnrolledTokensAreListedAndRevoked) {
  ASSERT_EQ(store_->addCredential(credentialKind::reporter, "by-hand", "hand-hash", kDay), "");
  // A key whose name begins as another's: the name up to the colon is the key.
  for (const char* name : {"desk", "desk-app"})
    ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, name, std::string("key-") + name, kDay), "");
  // Finds the key by the hash it was stored with above and enrolls a token under it. The token's
  // name is made from the key's name, a colon and the first 16 characters of the hash.
  auto enroll = [&](const char* key, const std::string& hash) {
    const auto k = store_->credentialByHash(credentialKind::enrollKey, std::string("key-") + key);
    ASSERT_TRUE(k.value);
    ASSERT_EQ(store_->addEnrolledToken(*k.value, hash, kDay).error, "");
  };
  enroll("desk", "1111111111111111-rest");
  enroll("desk-app", "2222222222222222-rest");
  enroll("desk-app", "3333333333333333-rest");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& c : store_->enrolledTokens().value) out.push_back(c.name);
    return out;
  };
  // Byte order puts desk-app before desk, because the hyphen sorts before the colon. Both
  // databases must agree on this, whatever collation they would use by default.
  EXPECT_EQ(names(), (std::vector<std::string>{"desk-app:2222222222222222", "desk-app:3333333333333333",
                                               "desk:1111111111111111"}));
  // One installation's token, by its name.
  EXPECT_EQ(store_->removeCredential(credentialKind::reporter, "desk-app:2222222222222222"), "");
  EXPECT_FALSE(store_->credentialByHash(credentialKind::reporter, "2222222222222222-rest").value);
  // A key's tokens, also when the key was removed before without them.
  ASSERT_EQ(store_->removeCredential(credentialKind::enrollKey, "desk-app"), "");
  const auto removed = store_->removeEnrolledTokens("desk-app");
  ASSERT_EQ(removed.error, "");
  // One of the two desk-app tokens was already revoked by name, so one is left to remove. The key
  // is gone by now, so its tokens have to be found by the name they carry.
  EXPECT_EQ(removed.value, 1);
  EXPECT_EQ(names(), std::vector<std::string>{"desk:1111111111111111"});
  // Having nothing to remove is a count of zero, so the call can be repeated.
  EXPECT_EQ(store_->removeEnrolledTokens("desk-app").value, 0);
  EXPECT_TRUE(store_->credentialByHash(credentialKind::reporter, "hand-hash").value);
}

ZELK_STORE_BACKENDS(storeTest);
