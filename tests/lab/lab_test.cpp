// Runs inside the lab's client namespace (tests/lab/run.sh): real ICMP through real Linux routers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "support/scripted_path.h"
#include "support/test_support.h"
#include "base/text.h"
#include "engine/run.h"
#include "platform/env.h"
#include "app/run_wiring.h"

namespace {

std::string env(const char* name) {
  return platform::getEnv(name).value_or("");
}

struct labPath {
  std::vector<std::string> hops;  // address of TTL 1, 2, ...; the last is the destination
  int lossTTL = 0;
  int lossPct = 0;
};

labPath fromEnv() {
  labPath p;
  p.hops = text::split(env("ZELK_LAB_HOPS"), ',');
  p.lossTTL = std::atoi(env("ZELK_LAB_LOSS_TTL").c_str());
  p.lossPct = std::atoi(env("ZELK_LAB_LOSS_PCT").c_str());
  return p;
}

// The system's prober, with every answer kept.
struct recordingIcmp {
  struct probe {
    int ttl;
    std::optional<ipAddr> addr;  // none when nothing came back
    bool success;
  };
  std::map<int, std::map<echoKind, int>> kinds;  // ttl -> kind of answer -> count
  std::vector<probe> probes;

  class prober : public echoProber {
   public:
    prober(std::unique_ptr<echoProber> inner, recordingIcmp& rec) : inner_(std::move(inner)), rec_(rec) {}
    echoResult echo(const ipAddr& destination, int ttl, std::chrono::milliseconds limit) override {
      echoResult r = inner_->echo(destination, ttl, limit);
      rec_.kinds[ttl][r.kind]++;
      rec_.probes.push_back({ttl, r.from, isHopReply(r)});
      return r;
    }

   private:
    std::unique_ptr<echoProber> inner_;
    recordingIcmp& rec_;
  };

  proberOpener opener() {
    return [this](const ipAddr& destination) {
      openedProber o = openSystemProber(destination);
      if (o.prober) o.prober = std::make_unique<prober>(std::move(o.prober), *this);
      return o;
    };
  }
};

ipAddr addressOf(const std::string& ip) {
  return ipaddr::parse(ip).value_or(ipAddr{});
}

std::string textOf(const std::optional<ipAddr>& a) {
  return a ? ipaddr::format(*a) : "none";
}

// Exact two-sided binomial interval for k losses out of n at rate p, at the given confidence.
std::pair<int, int> binomialInterval(int n, double p, double confidence) {
  std::vector<double> pmf(n + 1);
  for (int k = 0; k <= n; k++)
    pmf[k] = std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1) + k * std::log(p) +
                      (n - k) * std::log(1 - p));
  double tail = (1 - confidence) / 2, acc = 0;
  int lo = 0, hi = n;
  for (int k = 0; k <= n; k++) {
    acc += pmf[k];
    if (acc > tail) {
      lo = k;
      break;
    }
  }
  acc = 0;
  for (int k = n; k >= 0; k--) {
    acc += pmf[k];
    if (acc > tail) {
      hi = k;
      break;
    }
  }
  return {lo, hi};
}

class Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    path = fromEnv();
    if (path.hops.size() < 2) GTEST_SKIP() << "run by tests/lab/run.sh inside the lab's client namespace";
  }
  labPath path;
};

}  // namespace

TEST_F(Lab, ProbesSeeEveryHopWithTheRightStatus) {
  recordingIcmp rec;
  const ipAddr dest = addressOf(path.hops.back());
  openedProber opened = rec.opener()(dest);
  ASSERT_TRUE(opened.prober) << opened.failure;
  for (size_t i = 0; i < path.hops.size(); i++) {
    int ttl = static_cast<int>(i + 1);
    // Behind the lossy hop a probe may be dropped: a few tries find the hop all the same.
    probeResult r;
    for (int tries = 0; tries < 10 && !r.success; tries++) r = probeHop(*opened.prober, dest, ttl, 1000);
    EXPECT_TRUE(r.success) << "TTL " << ttl;
    EXPECT_EQ(textOf(r.addr), path.hops[i]) << "TTL " << ttl;
    bool last = i + 1 == path.hops.size();
    EXPECT_EQ(rec.kinds[ttl].count(last ? echoKind::echoReply : echoKind::timeExceeded), 1u) << "TTL " << ttl;
  }
}

TEST_F(Lab, LossAtAHopMatchesItsDropRate) {
  if (path.lossTTL <= 0) GTEST_SKIP() << "no loss configured";
  const ipAddr dest = addressOf(path.hops.back());
  openedProber opened = openSystemProber(dest);
  ASSERT_TRUE(opened.prober) << opened.failure;
  hopRun r;
  const int n = 200;
  // The lab's round trips take well under a millisecond; a short timeout keeps the dropped probes cheap.
  for (int i = 0; i < n; i++) {
    probeResult p = probeHop(*opened.prober, dest, path.lossTTL, 250);
    recordProbe(r, p.addr, p.rttMs, p.success);
  }
  // Wide enough that a true 20% drop fails one run in ten thousand; a wrong hop or rate still falls out.
  auto [lo, hi] = binomialInterval(n, path.lossPct / 100.0, 0.9999);
  int64_t lost = r.sent - r.recv;
  std::cout << "lost " << lost << " of " << n << " at TTL " << path.lossTTL << " (99.99% interval " << lo << ".." << hi
            << ")\n";
  EXPECT_GE(lost, lo);
  EXPECT_LE(lost, hi);
  EXPECT_EQ(testsupport::shown(r.addr), path.hops[path.lossTTL - 1]);
}

TEST_F(Lab, RunTracesThePathAndStopsAtTheDestination) {
  recordingIcmp rec;
  const int seconds = std::atoi(env("ZELK_LAB_SECONDS").c_str());
  // A literal: no lookup.
  const runRequest req{path.hops.back(), addressChoice::preferV4, std::chrono::seconds(seconds > 0 ? seconds : 4), true};
  appContext ctx{configResult{}};
  runServices svc = systemRunServices(ctx, {}, [](const std::function<std::string()>&) {});
  svc.icmp = rec.opener();
  testsupport::recorder seen;
  runDiagnostic(seen.callbacks(), req, svc);
  ASSERT_FALSE(seen.rows.empty());
  const std::vector<rowData>& last = seen.rows.back();
  const std::vector<std::string>& statuses = seen.statuses;
  // Which probes were lost is up to chance behind the lossy hop, so the run is checked against the
  // sweep rules for the probes it made: every sweep goes up one TTL at a time from 1 and ends for a
  // reason the rules give (the destination's reply, three misses in a row from TTL 3 while the
  // destination is unknown, the TTL limit), never beyond the lowest TTL the destination answered at.
  const std::string& destIP = path.hops.back();
  const ipAddr dest = addressOf(destIP);
  std::vector<std::vector<recordingIcmp::probe>> sweeps;
  for (const auto& p : rec.probes) {
    if (p.ttl == 1 || sweeps.empty()) sweeps.emplace_back();
    sweeps.back().push_back(p);
  }
  ASSERT_FALSE(sweeps.empty());
  int destTTL = 0, highest = 0;
  for (size_t s = 0; s < sweeps.size(); s++) {
    int candidate = destTTL, misses = 0;
    for (size_t j = 0; j < sweeps[s].size(); j++) {
      const auto& p = sweeps[s][j];
      EXPECT_EQ(p.ttl, static_cast<int>(j + 1)) << "sweep " << s;
      if (destTTL > 0) {
        EXPECT_LE(p.ttl, destTTL) << "sweep " << s << " probed beyond the destination";
      }
      const bool fromDest = p.addr == dest;
      if (p.success) {
        highest = std::max(highest, p.ttl);
        misses = 0;
        if (fromDest && (candidate == 0 || candidate > p.ttl)) candidate = p.ttl;
      } else {
        misses++;
      }
      const bool ends =
          fromDest || (candidate == 0 && misses >= 3 && p.ttl >= 3) || p.ttl == (destTTL > 0 ? destTTL : kMaxTTL);
      const bool lastOfSweep = j + 1 == sweeps[s].size();
      EXPECT_EQ(ends, lastOfSweep) << "sweep " << s << " at TTL " << p.ttl;
    }
    destTTL = candidate;
  }
  // The final rows end at the destination's final TTL (rows beyond it, left by a first sweep that
  // lost the destination's reply, go at the end); without the destination, at the highest TTL that
  // answered. Each shows its router or, beyond the last router, the destination.
  ASSERT_EQ(last.size(), static_cast<size_t>(destTTL > 0 ? destTTL : highest));
  for (size_t i = 0; i < last.size(); i++) {
    if (last[i].recv == 0) continue;
    const std::string& want = i < path.hops.size() ? path.hops[i] : destIP;
    EXPECT_EQ(testsupport::shown(last[i].addr), want) << "TTL " << i + 1;
  }
  if (destTTL > 0) {
    EXPECT_GE(destTTL, static_cast<int>(path.hops.size()));
  } else {
    std::cout << "the destination's probes were all lost in this run\n";
  }
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Done. Edit the Host and click Start to run again.");
}

TEST_F(Lab, TwoProbersAtOnceGetOnlyTheirOwnAnswers) {
  // Two handles on two threads probe the whole path at the same time, each walking the TTLs from
  // its own start, so answers for the one keep arriving while the other waits. Every answer must
  // come from the hop its own probe reached, and before the lossy hop every probe is answered.
  const int hops = static_cast<int>(path.hops.size());
  const int lossFree = path.lossTTL > 0 ? path.lossTTL - 1 : hops;
  const ipAddr dest = addressOf(path.hops.back());
  struct tally {
    std::string openFailure;
    std::map<int, int> sent, answered;  // by TTL
    std::vector<std::string> wrong;     // answers from another hop, or with a precise time off the rounded one
    double preciseSum = 0;
  };
  auto prober = [&](int start, tally& t) {
    openedProber opened = openSystemProber(dest);
    if (!opened.prober) {
      t.openFailure = "no prober: " + opened.failure;
      return;
    }
    for (int i = 0; i < 10 * hops; i++) {
      const int ttl = 1 + (start + i) % hops;
      probeResult r = probeHop(*opened.prober, dest, ttl, 250);
      t.sent[ttl]++;
      if (!r.success) continue;
      t.answered[ttl]++;
      t.preciseSum += r.rttPreciseMs;
      if (textOf(r.addr) != path.hops[ttl - 1])
        t.wrong.push_back("TTL " + std::to_string(ttl) + " answered by " + textOf(r.addr));
      if (std::abs(r.rttPreciseMs - r.rttMs) > 0.5)
        t.wrong.push_back("TTL " + std::to_string(ttl) + ": " + std::to_string(r.rttPreciseMs) + " ms rounds to " +
                          std::to_string(r.rttMs));
    }
  };
  tally first, second;
  std::thread other(prober, hops / 2, std::ref(second));
  prober(0, first);
  other.join();
  for (const tally* t : {&first, &second}) {
    ASSERT_EQ(t->openFailure, "");
    EXPECT_EQ(t->wrong, std::vector<std::string>{});
    int answers = 0;
    for (int ttl = 1; ttl <= hops; ttl++) {
      auto it = t->answered.find(ttl);
      const int got = it == t->answered.end() ? 0 : it->second;
      answers += got;
      if (ttl <= lossFree) {
        EXPECT_EQ(got, t->sent.at(ttl)) << "TTL " << ttl;
      }
    }
    std::cout << answers << " answers, mean round trip " << t->preciseSum / std::max(answers, 1) << " ms\n";
  }
}

TEST(LabIcmpAccess, OpensWhereAllowedAndSaysWhatToChangeWhereNot) {
  // Run by tests/lab/run.sh as an unprivileged user in the client namespace, with
  // net.ipv4.ping_group_range admitting its group ("open") or no group at all ("closed").
  const std::string access = env("ZELK_LAB_ICMP");
  if (access.empty()) GTEST_SKIP() << "run by tests/lab/run.sh as an unprivileged user";
  openedProber opened = openSystemProber(ipaddr::v4(192, 0, 2, 10));
  if (access == "open") {
    ASSERT_TRUE(opened.prober) << opened.failure;
    EXPECT_EQ(opened.failure, "");
    return;
  }
  EXPECT_FALSE(opened.prober);
  const std::string why = opened.failure;
  for (const char* advice :
       {"net.ipv4.ping_group_range", "sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"", "CAP_NET_RAW", "as root"})
    EXPECT_NE(why.find(advice), std::string::npos) << advice << " missing from: " << why;
  std::cout << why << "\n";
}
