/*
 * Checks the owner label each row of a route gets, from its own address, its place among the other
 * rows and, for public addresses, a lookup that runs as a separate task. Fake lookups stand behind
 * ownerLabels, and each test decides when or on which thread they run. ownersOf builds fresh rows
 * on every call, so only what ownerLabels and its address book keep carries over: a finished
 * lookup shows at the next rebuild.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "ownership/classify.h"
#include "ownership/owners.h"
#include "support/test_support.h"

namespace {

const std::string kPending = "…";

std::shared_ptr<addressBook> labBook(const std::string& cgnat = "100.64.0.0/10") {
  return testsupport::makeBook("198.51.100.0/24", "64500", "198.51.100.10=Meta", cgnat, "Velqor");
}

// Owner labels whose lookups answer from a table; tasks wait in a queue until the test runs them,
// so both "…" and finished labels can be shown.
struct controlledLookups {
  std::shared_ptr<addressBook> book;
  std::map<std::string, asnTriple> answers;
  std::vector<std::function<void()>> queued;
  // Declared last because members are built in order: its callbacks use answers and queued, which
  // must exist before it and outlive it.
  ownerLabels labels;

  explicit controlledLookups(std::shared_ptr<addressBook> b)
      : book(b),
        labels(
            b, [this](const ipAddr& a) { return answers[ipaddr::format(a)]; },
            [this](std::function<void()> task) { queued.push_back(std::move(task)); }) {}
  // The callbacks hold this, so a copy's labels would still read and fill the object it was copied
  // from.
  controlledLookups(const controlledLookups&) = delete;

  void finishAll() {
    // The queue is emptied before the tasks run, so a task that queues another cannot invalidate
    // this loop; the new one waits for the next call.
    auto tasks = std::move(queued);
    queued.clear();
    for (auto& t : tasks) t();
  }
  std::vector<std::string> owners(const std::vector<std::string>& hosts, bool noASN = false) const {
    return ownersOf(labels, hosts, noASN);
  }
  static std::vector<std::string> ownersOf(const ownerLabels& labels, const std::vector<std::string>& hosts,
                                           bool noASN = false) {
    std::vector<rowData> rows;
    for (const auto& h : hosts) {
      rowData r;
      r.addr = testsupport::addr(h);
      rows.push_back(r);
    }
    labels.labelOwners(rows, noASN);
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.owner);
    return out;
  }
};

}  // namespace

TEST(Owners, LabelRules) {
  controlledLookups dns(labBook());
  dns.answers["203.0.113.1"] = {"64501", "EXAMPLE-NET", "US"};
  dns.answers["203.0.113.2"] = {"64502", "", "US"};
  dns.answers["203.0.113.3"] = {"", "", ""};
  dns.answers["203.0.113.4"] = {"", "NAMEONLY", ""};
  // Prime the cache for the addresses whose lookups are finished.
  for (const char* ip : {"203.0.113.1", "203.0.113.2", "203.0.113.3", "203.0.113.4"}) dns.labels.ownerFor(testsupport::addr(ip), false);
  dns.finishAll();
  const std::string net1 = "EXAMPLE-NET (AS64501)";
  struct {
    const char* note;
    std::vector<std::string> hosts;
    std::vector<std::string> want;
  } cases[] = {
      {"LAN, CGNAT, then public",
       {"192.168.1.1", "100.64.0.1", "203.0.113.1", "10.0.0.1", "203.0.113.2"},
       {"Client side", "Client side", net1, net1 + " (internal)", "AS64502"}},
      {"nearest public still pending", {"203.0.113.1", "203.0.113.151", "10.0.0.1"}, {net1, kPending, "ISP internal"}},
      {"private after a home row",
       {"203.0.113.1", "198.51.100.5", "203.0.113.2", "10.1.1.1"},
       {net1, "Velqor", "AS64502", "Velqor"}},
      {"no public row", {"192.168.1.1", "*", "10.0.0.1"}, {"Client side", "", "Client side"}},
      {"star before and after the first public row", {"*", "203.0.113.1", "*"}, {"Client side", net1, ""}},
      {"special address, and as nearest public",
       {"203.0.113.1", "198.51.100.10", "10.0.0.1"},
       {net1, "Meta", "Meta (internal)"}},
      {"lookups that found little", {"203.0.113.3", "203.0.113.4"}, {"(unknown)", "NAMEONLY"}},
      {"private first row behind nothing public", {"10.0.0.1"}, {"Client side"}},
      {"every earlier row passed over", {"203.0.113.1", "10.0.0.2"}, {net1, net1 + " (internal)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dns.owners(c.hosts), c.want) << c.note;
}

TEST(Owners, FirstPublicRowInsideConfiguredCgnatIsClientSide) {
  controlledLookups dns(labBook("203.0.113.0/24"));
  EXPECT_EQ(dns.owners({"192.168.1.1", "203.0.113.77"}), (std::vector<std::string>{"Client side", "Client side"}));
}

TEST(Owners, NoAsnSwitch) {
  controlledLookups dns(labBook());
  EXPECT_EQ(dns.owners({"192.168.1.1", "203.0.113.60", "10.0.0.1", "198.51.100.6", "10.0.0.2"}, true),
            (std::vector<std::string>{"Client side", "", "ISP internal", "Velqor", "Velqor"}));
  EXPECT_TRUE(dns.queued.empty()) << "no lookup task starts";
  // ownerFor sees one address without its route, so it names the kind of address where a row would
  // say "Client side".
  EXPECT_EQ(dns.labels.ownerFor(testsupport::addr("192.168.0.1"), true), "LAN (private)");
  EXPECT_EQ(dns.labels.ownerFor(testsupport::addr("100.64.9.9"), true), "CGNAT / ISP");
}

TEST(Owners, OneLookupPerAddressAndLearningHome) {
  controlledLookups dns(labBook());
  dns.answers["203.0.113.70"] = {"64500", "HOME-AS", "US"};
  EXPECT_EQ(dns.owners({"203.0.113.70"}), std::vector<std::string>{kPending});
  EXPECT_EQ(dns.owners({"203.0.113.70"}), std::vector<std::string>{kPending});
  EXPECT_EQ(dns.queued.size(), 1u) << "two rebuilds, one lookup";
  dns.finishAll();
  EXPECT_EQ(dns.owners({"203.0.113.70", "10.0.0.1"}), (std::vector<std::string>{"Velqor", "Velqor"}))
      << "a home AS number makes the address home";
  EXPECT_TRUE(dns.book->ipInHome(testsupport::ip("203.0.113.70")));
}

TEST(Owners, ConcurrentRebuildsStartOneLookupPerAddress) {
  std::mutex mu;
  std::map<std::string, int> lookups;
  std::vector<std::thread> tasks;
  ownerLabels labels(
      labBook(),
      [&](const ipAddr& a) {
        const std::string ip = ipaddr::format(a);
        // The wait is outside the lock, so lookups overlap and rebuilds meet addresses whose
        // answer is not in yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> lock(mu);
        lookups[ip]++;
        return asnTriple{"64599", "NET-" + ip, "US"};
      },
      [&](std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mu);
        tasks.emplace_back(std::move(task));
      });
  std::vector<std::string> hosts;
  for (int i = 1; i <= 20; i++) hosts.push_back("198.18.9." + std::to_string(i));
  hosts.push_back("10.0.0.1");
  std::vector<std::thread> builders;
  for (int b = 0; b < 4; b++)
    builders.emplace_back([&] {
      for (int n = 0; n < 200; n++) controlledLookups::ownersOf(labels, hosts);
    });
  for (auto& t : builders) t.join();
  std::vector<std::thread> started;
  {
    std::lock_guard<std::mutex> lock(mu);
    started = std::move(tasks);
  }
  // Joined without holding mu, which a running lookup needs to count itself. The builders have
  // ended, so no further task can be added meanwhile.
  for (auto& t : started) t.join();
  EXPECT_EQ(lookups.size(), 20u);
  for (const auto& [ip, n] : lookups) EXPECT_EQ(n, 1) << ip;
  auto final = controlledLookups::ownersOf(labels, hosts);
  EXPECT_EQ(final[0], "NET-198.18.9.1 (AS64599)");
  EXPECT_EQ(final[20], "NET-198.18.9.20 (AS64599) (internal)");
}
