// Memory and time of the probe histories over a 24-hour run on 30 hops, and of what a window redraw costs
// with them (a copy of one history, its picture); then a whole scripted 24-hour run on a 30-hop path with
// the run's own history. Prints the figures; asserts nothing. Run by hand: build/native/tests/history_bench
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/numfmt.h"
#include "engine/history.h"
#include "engine/run.h"
#include "report/timeline.h"
#include "support/scripted_path.h"

// Live heap bytes, counted by the program's own operator new, so the histories' own figure is checked
// against what was really allocated.
namespace {
size_t liveBytes = 0;
size_t peakBytes = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = n;
  liveBytes += n;
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return p + kHeader;
}

void release(void* q) {
  if (!q) return;
  unsigned char* p = static_cast<unsigned char*>(q) - kHeader;
  liveBytes -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  return allocate(n);
}
void* operator new[](size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t) noexcept {
  release(p);
}
void operator delete[](void* p, size_t) noexcept {
  release(p);
}

namespace {

using clockType = std::chrono::steady_clock;

constexpr int kHops = 30;
constexpr int kSeconds = 86400;

// A repeatable path: latency growing with the hop, some jitter, 2% loss.
struct fakePath {
  uint32_t state = 12345;
  std::optional<double> next(int hop) {
    state = state * 1664525u + 1013904223u;
    if (state % 100 < 2) return std::nullopt;
    return 1.0 + hop * 2.5 + static_cast<double>(state >> 24) / 32;
  }
};

double nsSince(clockType::time_point t) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(clockType::now() - t).count());
}

std::string mib(size_t bytes) {
  return numfmt::fixed(static_cast<double>(bytes) / (1024 * 1024), 2) + " MiB";
}

struct mergeTimes {
  int count = 0;
  double totalNs = 0, slowestNs = 0;
};

// One run fed probe by probe. Timing the adds that merge on their own shows what a merge pass costs.
void feed(std::vector<probeHistory>& hops, mergeTimes* merges) {
  fakePath path;
  for (int s = 0; s < kSeconds; s++)
    for (int h = 0; h < kHops; h++) {
      const double at = s * 1000.0 + h * 12.0;
      const std::optional<double> rtt = path.next(h);
      if (!merges) {
        hops[h].add(at, rtt);
        continue;
      }
      const double width = hops[h].bucketMs();
      const auto t = clockType::now();
      hops[h].add(at, rtt);
      const double ns = nsSince(t);
      if (hops[h].bucketMs() == width) continue;
      merges->count++;
      merges->totalNs += ns;
      if (ns > merges->slowestNs) merges->slowestNs = ns;
    }
}

// The run itself on a scripted 30-hop path for 24 hours of its fake clock: what its histories hold at
// the end, and how far the heap rose above what it was before the run at its highest.
void scriptedRun() {
  testsupport::scriptedPath path;
  path.hop = testsupport::simplePath(kHops, "192.0.2.99", 10);
  runRequest req;
  req.target = "192.0.2.99";
  req.duration = std::chrono::hours(24);
  req.noASN = true;
  runServices svc = testsupport::scriptedServices(path);
  auto history = std::make_shared<runHistory>();
  svc.history = history;
  size_t handedOver = 0;
  svc.report = [&](const sweepOutcome& run) {
    for (const probeHistory& h : run.histories) handedOver += h.bytes();
  };
  // The path's own probe log would outgrow everything measured here: it is kept short, and its room
  // is taken off the figures.
  int64_t probes = 0;
  runCallbacks cb{[](const runProgress&) {},
                  [&](std::vector<rowData>) {
                    if (++probes % 4096 == 0) path.probes.clear();
                  },
                  [](const analysisResult&) {}, [] { return false; }};
  path.probes.reserve(4096);
  const size_t before = liveBytes + path.probes.capacity() * sizeof(testsupport::probeLog);
  peakBytes = liveBytes;
  const auto start = clockType::now();
  runDiagnostic(cb, req, svc);
  const double seconds = nsSince(start) / 1e9;
  const size_t logBytes = path.probes.capacity() * sizeof(testsupport::probeLog);
  const size_t held = liveBytes - before - logBytes;
  peakBytes -= std::min(peakBytes, before);
  std::cout << "scripted run, " << kHops << " hops for 24 h (" << probes - 1 << " probes, " << numfmt::fixed(seconds, 1)
            << " s)\n"
            << "  run history by bytes(): " << history->bytes() << " bytes (" << mib(history->bytes()) << ")\n"
            << "  heap still held after the run (the history): " << held << " bytes (" << mib(held) << ")\n"
            << "  heap at its highest over the start: " << peakBytes << " bytes (" << mib(peakBytes)
            << "), with the copy handed to the report (" << mib(handedOver) << ")\n";
}

}  // namespace

int main() {
  const size_t before = liveBytes;
  std::vector<probeHistory> hops(kHops);
  const auto start = clockType::now();
  feed(hops, nullptr);
  const double perAdd = nsSince(start) / (static_cast<double>(kHops) * kSeconds);
  size_t reported = 0;
  for (const probeHistory& h : hops) reported += h.bytes();
  const size_t heap = liveBytes - before;

  std::vector<probeHistory> again(kHops);
  mergeTimes merges;
  feed(again, &merges);

  constexpr int kCopies = 1000;
  const auto copyStart = clockType::now();
  size_t kept = 0;
  for (int i = 0; i < kCopies; i++) {
    const probeHistory copy = hops[kHops - 2];
    kept += copy.entries().size();
  }
  const double perCopy = nsSince(copyStart) / kCopies;

  constexpr int kPictures = 100;
  const auto pictureStart = clockType::now();
  size_t marks = 0;
  for (int i = 0; i < kPictures; i++)
    marks += layoutTimeline(hops[kHops - 2], &hops[kHops - 1], {29, "203.0.113.9", "Example"}, {1200, 400, 1.0})
                 .marks.size();
  const double perPicture = nsSince(pictureStart) / kPictures;

  std::cout << kHops << " histories, one probe each per second for 24 h (" << kHops * kSeconds << " adds)\n"
            << "  entries per history: " << hops[0].entries().size() << ", bucket "
            << numfmt::fixed(hops[0].bucketMs() / 1000, 0) << " s\n"
            << "  memory by bytes(): " << reported << " bytes (" << mib(reported) << ")\n"
            << "  heap allocated:    " << heap << " bytes (" << mib(heap) << ")\n"
            << "  add: " << numfmt::fixed(perAdd, 1) << " ns mean; the " << merges.count
            << " adds that merged: " << numfmt::fixed(merges.totalNs / merges.count / 1000, 1) << " us mean, "
            << numfmt::fixed(merges.slowestNs / 1000, 1) << " us slowest\n"
            << "  copy of one history: " << numfmt::fixed(perCopy / 1000, 1) << " us (" << kept / kCopies
            << " entries)\n"
            << "  picture of one hop with its comparison, 1200x400: " << numfmt::fixed(perPicture / 1000, 1) << " us ("
            << marks / kPictures << " marks)\n";
  scriptedRun();
  return 0;
}
