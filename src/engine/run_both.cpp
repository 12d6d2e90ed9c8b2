#include "engine/run_both.h"

#include <mutex>
#include <optional>
#include <thread>

namespace {

// One family's callbacks, its facts tagged with the family.
runCallbacks familyCallbacks(const bothCallbacks& cb, bool v6) {
  return {[&cb, v6](const runProgress& p) { cb.onProgress(v6, p); },
          [&cb, v6](std::vector<rowData> rows) { cb.onRows(v6, std::move(rows)); },
          [&cb, v6](const analysisResult& a) { cb.onAnalysed(v6, a); }, cb.shouldStop};
}

// A family's run, keeping its outcome for the report of both.
struct familyRun {
  runServices svc;
  std::optional<sweepOutcome> outcome;
  runEnd end = runEnd::unresolved;

  explicit familyRun(const runServices& base) : svc(base) {
    svc.report = [this](const sweepOutcome& out) {
      outcome = out;
      // The run's clock is gone when the report of both comes: its elapsed time is taken now.
      outcome->elapsed = [ranFor = out.elapsed()] { return ranFor; };
    };
  }
};

}  // namespace

bothEnd runBothFamilies(const bothCallbacks& cb, const runRequest& req, const bothServices& svc) {
  bothEnd ended;
  const auto resolve = svc.v4.resolve ? svc.v4.resolve : parseTarget;
  if (needsLookup(req.target)) {
    runProgress p;
    p.stage = runStage::resolving;
    p.target = req.target;
    p.duration = req.duration;
    cb.onProgress(false, p);
  }
  const tinfo t4 = resolve(req.target, addressChoice::v4Only);
  const tinfo t6 = resolve(req.target, addressChoice::v6Only);
  if (!t4.primary || !t6.primary) {
    // One family or none: that family's run alone, as any run of one family.
    const bool v6 = !t4.primary && t6.primary;
    if ((t4.primary || t6.primary) && cb.oneFamilyOnly) cb.oneFamilyOnly(v6);
    runRequest one = req;
    one.family = v6 ? addressChoice::v6Only : addressChoice::v4Only;
    one.resolved = v6 ? t6 : t4;
    // With the IPv4 run's parts, as any run of one family: its probes go to the history every such run
    // keeps, where the window's timeline looks for a grid without family sections.
    (v6 ? ended.v6 : ended.v4) = runDiagnostic(familyCallbacks(cb, v6), one, svc.v4);
    return ended;
  }
  if (cb.tracingBoth) cb.tracingBoth(*t4.primary, *t6.primary);
  familyRun four(svc.v4), six(svc.v6);
  runRequest r4 = req, r6 = req;
  r4.family = addressChoice::v4Only;
  r4.resolved = t4;
  r6.family = addressChoice::v6Only;
  r6.resolved = t6;
  const runCallbacks cb4 = familyCallbacks(cb, false), cb6 = familyCallbacks(cb, true);
  std::exception_ptr failed;
  std::thread other([&] {
    try {
      six.end = runDiagnostic(cb6, r6, six.svc);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  try {
    four.end = runDiagnostic(cb4, r4, four.svc);
  } catch (...) {
    other.join();
    throw;
  }
  other.join();
  if (failed) std::rethrow_exception(failed);
  ended = {four.end, six.end, true};
  svc.reportBoth(four.outcome ? &*four.outcome : nullptr, six.outcome ? &*six.outcome : nullptr);
  return ended;
}
