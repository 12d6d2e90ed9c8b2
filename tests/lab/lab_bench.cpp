// Runs the real diagnostic run on the lab path for a given time and prints per-hop figures and the
// CPU time this process used. Started by tests/lab/bench.sh inside the lab's client namespace.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/numfmt.h"
#include "engine/run.h"
#include "platform/cpu_time.h"
#include "app/run_wiring.h"
#include "report/texts.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lab_bench DESTINATION SECONDS\n");
    return 2;
  }
  const runRequest req{argv[1], addressChoice::preferV4, std::chrono::seconds(std::atoi(argv[2])), true};

  appContext ctx{configResult{}};
  runServices svc = systemRunServices(ctx, {}, [](const std::function<std::string()>&) {});
  // Counts the sweeps: every one begins at TTL 1.
  int sweeps = 0;
  class counting : public echoProber {
   public:
    counting(std::unique_ptr<echoProber> inner, int& sweeps) : inner_(std::move(inner)), sweeps_(sweeps) {}
    echoResult echo(const ipAddr& d, int ttl, std::chrono::milliseconds limit) override {
      if (ttl == 1) sweeps_++;
      return inner_->echo(d, ttl, limit);
    }

   private:
    std::unique_ptr<echoProber> inner_;
    int& sweeps_;
  };
  svc.icmp = [&sweeps](const ipAddr& d) {
    openedProber o = openSystemProber(d);
    if (o.prober) o.prober = std::make_unique<counting>(std::move(o.prober), sweeps);
    return o;
  };
  std::vector<rowData> rows;
  runCallbacks cb{[](const runProgress&) {}, [&](std::vector<rowData> r) { rows = std::move(r); },
                  [](const analysisResult&) {}, [] { return false; }};
  auto wallStart = std::chrono::steady_clock::now();
  runDiagnostic(cb, req, svc);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  double cpu = platform::processCpuSeconds();
  std::printf("sweeps %d wall %s cpu %s\n", sweeps, numfmt::fixed(wall, 2).c_str(), numfmt::fixed(cpu, 3).c_str());
  for (const auto& r : rows)
    std::printf("hop %lld %s loss %s sent %lld recv %lld avg %s\n", static_cast<long long>(r.nr), hostText(r).c_str(),
                numfmt::fixed(r.loss, 1).c_str(), static_cast<long long>(r.sent), static_cast<long long>(r.recv),
                numfmt::fixed(r.avg, 1).c_str());
  return 0;
}
