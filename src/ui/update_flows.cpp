/*
 * Runs the self-update in two ways: at start-up a newer build is installed without asking, while
 * the Update button checks on one click and installs on a later one. The offer that links those
 * two clicks is kept in the shared state. Site, clock, sleep and process are reached through
 * updateOps, leaving order and wording here. A task ends either in finishInstalled or in one
 * closing report to the shared state; onUpdate also changes the view and the model, so it belongs
 * to the window thread.
 */
#include "ui/update_flows.h"

#include <memory>
#include <optional>
#include <thread>

#include "base/task.h"
#include "base/numfmt.h"
#include "base/version.h"
#include "platform/exit_now.h"
#include "ui/shared_state.h"

namespace {

const std::string kContinue = ". Type a host/IP, then click Start.";

// After a successful installation the new build is already starting: leave the timer two ticks
// to show the text, then go.
void finishInstalled(const std::string& version, const updateOps& ops, sharedState& s) {
  s.setStatusSafe("Updated to v" + version + " — restarting…");
  ops.sleep(std::chrono::milliseconds(600));
  ops.exitProcess();
}

}  // namespace

updateOps systemUpdateOps() {
  updateOps ops;
  ops.cleanup = [] { cleanupOldUpdate(); };
  ops.check = [](const std::string& url) { return checkUpdate(url); };
  ops.install = [](const std::string& url, const std::string& sha, const progressFn& p) {
    return doUpdate(url, sha, p);
  };
  ops.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  ops.now = [] { return std::chrono::steady_clock::now(); };
  ops.exitProcess = [] { platform::exitNow(); };
  ops.startTask = [](std::function<void()> task) { return startDetached(std::move(task)); };
  return ops;
}

progressFn dlProgress(const std::string& version, const updateOps& ops, sharedState& s) {
  // Empty until the first call, which always writes a status.
  auto last = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  // Copies of this function share one time of the last status through the pointer. The shared
  // state is held by reference and must outlive the download.
  return [version, now = ops.now, last, &s](int64_t soFar, int64_t total) {
    auto t = now();
    // A skipped call leaves the time alone: calls at 0, 120 and 310 ms write at 0 and 310.
    if (*last && t - **last < std::chrono::milliseconds(300)) return;
    *last = t;
    double mb = static_cast<double>(soFar) / 1048576.0;
    std::string text = "Downloading update v" + version + "…  " + numfmt::fixed(mb, 1);
    // Without a positive total only the amount so far is shown; 3670016 of 7340032 bytes gives
    // "3.5 / 7.0 MB".
    if (total > 0) text += " / " + numfmt::fixed(static_cast<double>(total) / 1048576.0, 1);
    text += " MB";
    s.setStatusSafe(text);
  };
}

void startupUpdateTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  // An installation leaves the replaced program beside the new one as ".old"; a later start tries
  // to remove it here.
  ops.cleanup();
  updateInfo info = ops.check(updateURL);
  if (info.newer) {
    s.updateOffered({info.version, info.sha},
                    "New version v" + info.version + " found — updating automatically, please wait…");
    std::string err = ops.install(updateURL, info.sha, dlProgress(info.version, ops, s));
    if (err.empty()) {
      // No end of the check is reported on this path, so Start is not unlocked while the process
      // is about to go.
      finishInstalled(info.version, ops, s);
      return;
    }
    s.startupCheckEnded("Auto-update failed (" + err + ") — continuing on v" + appVersion + kContinue);
    return;
  }
  if (!info.error.empty())
    s.startupCheckEnded("Update check failed (" + info.error + ") — continuing on v" + appVersion + kContinue);
  else
    s.startupCheckEnded("You are on the latest version (v" + std::string(appVersion) + ")" + kContinue);
}

void onUpdate(uiView& view, windowState& ws, const std::string& updateURL, const updateOps& ops, sharedState& s) {
  windowModel& m = ws.model;
  if (!m.updateMayStart()) {
    m.on(windowEvent::updateRefused);
    view.setStatus("Finish or Stop the current run first, then update.");
    return;
  }
  const std::optional<knownUpdate> offer = s.offeredUpdate();
  bool started;
  if (offer) {
    // The model moves and the controls follow before the task starts, so Update is already
    // disabled while it works.
    m.on(windowEvent::installBegan);
    view.showControls(m.shown());
    view.setStatus("Downloading update v" + offer->version + "…");
    started = ops.startTask([updateURL, ops, &s] { updateInstallTask(updateURL, ops, s); });
  } else {
    m.on(windowEvent::updateCheckBegan);
    view.showControls(m.shown());
    view.setStatus("Checking for updates…");
    started = ops.startTask([updateURL, ops, &s] { updateCheckTask(updateURL, ops, s); });
  }
  // No task will report an end here, so this does; otherwise the model would stay in its checking
  // or installing phase and refuse later clicks.
  if (!started) s.updateTaskEnded("Could not start the update task.");
}

void updateCheckTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  updateInfo info = ops.check(updateURL);
  // A newer build is only recorded as the offer; the next click finds it and installs.
  if (info.newer)
    s.updateTaskEnded("Update v" + info.version + " is available — click Update again to install.",
                      knownUpdate{info.version, info.sha});
  else if (info.error.empty())
    s.updateTaskEnded("You are on the latest version (v" + std::string(appVersion) + ").");
  else
    s.updateTaskEnded("Update check failed: " + info.error);
}

void updateInstallTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  // Without an offer the hash is empty, and doUpdate rejects an image when it has no hash to
  // compare.
  const knownUpdate offer = s.offeredUpdate().value_or(knownUpdate{});
  std::string err = ops.install(updateURL, offer.sha, dlProgress(offer.version, ops, s));
  if (err.empty()) {
    finishInstalled(offer.version, ops, s);
    return;
  }
  s.updateTaskEnded("Update failed: " + err);
}
