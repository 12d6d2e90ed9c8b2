// Runs inside the lab (tests/lab/run.sh): real DNS through the system resolver, against dnsmasq in
// the client namespace or a server that swallows every query in the quiet namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/env.h"
#include "build_defaults.h"
#include "config/targets.h"
#include "ownership/asn.h"
#include "ownership/names.h"
#include "base/task.h"
#include "ownership/owners.h"
#include "support/test_support.h"

using namespace std::chrono;

namespace {
// Names the namespace the tests run in: "answers" or "quiet". Unset gives "", which matches
// neither, so each test here skips outside the lab.
std::string mode() {
  return platform::getEnv("ZELK_LAB_DNS").value_or("");
}
double secondsSince(steady_clock::time_point t0) {
  return duration<double>(steady_clock::now() - t0).count();
}

// Every TXT lookup that failed, with its error text, which names the query, the server and the time
// it took: a label that comes back short then says why.
struct failedLookups {
  // Guards log, which several lookup tasks may append to at once.
  std::mutex mu;
  std::string log;
  // The query itself runs outside the lock, so lookups still overlap as they would without the
  // log. An answer with neither error nor text counts as a failure too.
  txtAnswer lookup(const std::string& name) {
    txtAnswer a = lookupTXT(name);
    if (!a.error.empty() || a.texts.empty()) {
      std::lock_guard<std::mutex> lk(mu);
      log += "  " + (a.error.empty() ? "no TXT record for " + name : a.error) + "\n";
    }
    return a;
  }
  // Takes the lock as well, since a task may still be appending when the test prints the log.
  std::string text() {
    std::lock_guard<std::mutex> lk(mu);
    return log.empty() ? "  (none)\n" : log;
  }
};
}  // namespace

TEST(LabDns, AnswersFromTheLabServer) {
  if (mode() != "answers") GTEST_SKIP() << "needs the lab's client namespace";
  txtAnswer a = lookupTXT(std::string("1.113.0.203.") + buildDefaults::asnOriginZone);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.texts, std::vector<std::string>{"64496 | 203.0.113.0/24 | US | arin | 2010-01-01"});

  struct {
    const char* ip;
    asnTriple want;
  } cases[] = {
      {"203.0.113.1", {"64496", "TRANSITCO-ISP Example Access ISP", "US"}},
      {"198.18.0.1", {"64510", "CARRIER-X Example Transit", "DE"}},  // two AS numbers: the first
      {"192.0.2.10", {"64511", "DEST-NET Example Destination", "US"}},
      {"100.64.7.1", {"", "", ""}},  // no record
  };
  for (const auto& c : cases) {
    asnTriple t = asnLookup(testsupport::ip(c.ip));
    EXPECT_EQ(t.asn, c.want.asn) << c.ip;
    EXPECT_EQ(t.name, c.want.name) << c.ip;
    EXPECT_EQ(t.cc, c.want.cc) << c.ip;
  }
  // A host name as target goes through forward resolution, unlike the TXT lookups above.
  auto targets = parseTargets("dest.zelk.test");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(testsupport::shown(targets[0].primary), "192.0.2.10");
}

TEST(LabDns, HopNamesFromRealReverseLookups) {
  if (mode() != "answers") GTEST_SKIP() << "needs the lab's client namespace";
  const struct {
    const char* ip;
    const char* name;  // empty: none, or a hostile one that is no name
  } cases[] = {
      {"192.168.77.1", "gw.customer.zelk.test"},
      {"fd00:77::1", "gw.customer.zelk.test"},
      {"203.0.113.1", "ae-3.r21.ams01.isp.zelk.test"},
      {"198.51.100.1", ""},  // a space in it
      {"198.18.0.1", ""},    // a control character
      {"203.0.113.5", ""},   // 300 characters
      {"198.18.77.77", ""},  // no record
  };
  for (const auto& c : cases) EXPECT_EQ(nameLookup(testsupport::ip(c.ip)), c.name) << c.ip;
}

TEST(LabDns, OwnerLabelsFillInFromRealLookups) {
  if (mode() != "answers") GTEST_SKIP() << "needs the lab's client namespace";
  // Shared with the lookup tasks, which may outlive the test.
  auto failed = std::make_shared<failedLookups>();
  ownerLabels owners(
      testsupport::makeBook("", "64500", "", "100.64.0.0/10", "Velqor"),
      [failed](const ipAddr& a) {
        // Same lookup logic, but each TXT query passes through the recorder. The shared pointer is
        // copied into every closure, so the log lives as long as the last task.
        return asnLookupWith(a, [failed](const std::string& n) { return failed->lookup(n); });
      },
      [](std::function<void()> task) { startDetached(std::move(task)); });
  std::vector<std::string> hosts = {"192.168.77.1", "100.64.7.1", "203.0.113.1", "203.0.113.5",
                                    "198.51.100.1", "198.18.0.1", "192.0.2.10"};
  std::vector<rowData> rows(hosts.size());
  // Each row is blanked before labelling, so an owner seen afterwards comes from this pass and not
  // from an earlier one.
  auto rebuild = [&] {
    for (size_t i = 0; i < hosts.size(); i++) rows[i] = rowData{}, rows[i].addr = testsupport::addr(hosts[i]);
    owners.labelOwners(rows, false);
  };
  auto t0 = steady_clock::now();
  rebuild();
  EXPECT_LT(secondsSince(t0), 1.0) << "labels never wait for DNS";
  EXPECT_EQ(rows[2].owner, "…");
  // Waits up to 100 × 50 ms = 5 s for the last host. Finished lookups reach the rows only through
  // another labelOwners pass, hence the rebuild after each sleep.
  for (int i = 0; i < 100 && rows[6].owner == "…"; i++) {
    std::this_thread::sleep_for(milliseconds(50));
    rebuild();
  }
  // The last host may be done before the others, so this waits up to 5 s more until no row is
  // pending.
  for (int i = 0; i < 100; i++) {
    bool pending = false;
    for (const auto& r : rows) pending = pending || r.owner == "…";
    if (!pending) break;
    std::this_thread::sleep_for(milliseconds(50));
    rebuild();
  }
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.owner);
  EXPECT_EQ(got,
            (std::vector<std::string>{"Client side", "Client side", "TRANSITCO-ISP Example Access ISP (AS64496)",
                                      "TRANSITCO-ISP Example Access ISP (AS64496)", "Velqor",
                                      "CARRIER-X Example Transit (AS64510)", "DEST-NET Example Destination (AS64511)"}))
      << "failed lookups:\n"
      << failed->text();
}

TEST(LabDns, ManyLookupsAtOnceAllAnswer) {
  // Owner lookups start together, one task per address, each asking two names in turn, the same
  // name at times in two tasks at once. Each of these rounds does what one run's first rows do.
  if (mode() != "answers") GTEST_SKIP() << "needs the lab's client namespace";
  const char* ips[] = {"203.0.113.1", "203.0.113.5", "198.51.100.1", "198.18.0.1", "192.0.2.10"};
  auto failed = std::make_shared<failedLookups>();
  int shortRounds = 0;
  for (int round = 0; round < 150; round++) {
    // Fresh counters each round, held by shared pointer: a failed ASSERT leaves the test while
    // tasks may still count.
    auto done = std::make_shared<std::atomic<int>>(0);
    auto named = std::make_shared<std::atomic<int>>(0);
    for (const char* ip : ips) {
      ASSERT_TRUE(startDetached([ip, done, named, failed] {
        const auto lookup = [failed](const std::string& n) { return failed->lookup(n); };
        // named is raised before done, so once done reaches 5 the value of named is final.
        if (!asnLookupWith(testsupport::ip(ip), lookup).name.empty()) (*named)++;
        (*done)++;
      }));
    }
    auto t0 = steady_clock::now();
    while (*done < 5 && secondsSince(t0) < 10) std::this_thread::sleep_for(milliseconds(2));
    ASSERT_EQ(done->load(), 5) << "lookups still running after 10 s";
    // A short round is only counted, so the closing check can list the failed lookups of all 150
    // rounds.
    if (*named != 5) shortRounds++;
  }
  EXPECT_EQ(shortRounds, 0) << "failed lookups:\n" << failed->text();
}

TEST(LabDns, SwallowedQueriesGiveUpAtTheLimit) {
  if (mode() != "quiet") GTEST_SKIP() << "needs the lab's quiet namespace";
  auto t0 = steady_clock::now();
  txtAnswer a = lookupTXT(std::string("1.113.0.203.") + buildDefaults::asnOriginZone);
  double took = secondsSince(t0);
  EXPECT_TRUE(a.texts.empty());
  EXPECT_FALSE(a.error.empty());
  // One unanswered query gives up after about two seconds; the lower bound leaves a little room
  // for timer slack.
  EXPECT_GE(took, 1.9);
  EXPECT_LT(took, 3.0);

  std::vector<rowData> hops(3);
  const char* ips[] = {"203.0.113.21", "203.0.113.22", "203.0.113.23"};
  for (int i = 0; i < 3; i++) hops[i].addr = testsupport::ip(ips[i]);
  asnCacheMap cache;
  t0 = steady_clock::now();
  enrich(hops, cache, false);
  took = secondsSince(t0);
  std::cout << "enrich of 3 silent addresses: " << took << " s\n";
  // Three addresses one after another, each at least 1.9 s: 3 × 1.9 = 5.7. The upper bound leaves
  // no room for a second timed-out query per address, which would take about 12 s.
  EXPECT_GE(took, 5.7);
  EXPECT_LT(took, 7.5);
  // Silent addresses get a cache entry too.
  EXPECT_EQ(cache.size(), 3u);

  // Addresses not used above, labelled through the default lookup.
  std::vector<rowData> rows(2);
  rows[0].addr = testsupport::addr("203.0.113.31");
  rows[1].addr = testsupport::addr("203.0.113.32");
  t0 = steady_clock::now();
  // The labeller is a temporary, so the time measured covers its destruction too: that must not
  // wait for the unanswered lookups either.
  ownerLabels(std::make_shared<addressBook>()).labelOwners(rows, false);
  EXPECT_LT(secondsSince(t0), 1.0) << "the run is never held by owner lookups";
  EXPECT_EQ(rows[0].owner, "…");
}
