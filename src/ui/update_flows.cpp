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

updateOps systemUpdateOps(sharedState& s) {
  updateOps ops;
  ops.cleanup = [] { cleanupOldUpdate(); };
  ops.check = [](const std::string& url) { return checkUpdate(url); };
  ops.install = [](const std::string& url, const std::string& sha, const progressFn& p) {
    return doUpdate(url, sha, p);
  };
  ops.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  ops.now = [] { return std::chrono::steady_clock::now(); };
  ops.exitProcess = [] { platform::exitNow(); };
  ops.startTask = [&s](std::function<void()> task) {
    if (!startDetached(std::move(task))) {
      s.setStatusSafe("Could not start the update task.");
      s.updateBusy = false;
    }
  };
  return ops;
}

progressFn dlProgress(const std::string& version, const updateOps& ops, sharedState& s) {
  // Empty until the first call, which always writes a status.
  auto last = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  return [version, now = ops.now, last, &s](int64_t soFar, int64_t total) {
    auto t = now();
    if (*last && t - **last < std::chrono::milliseconds(300)) return;
    *last = t;
    double mb = static_cast<double>(soFar) / 1048576.0;
    std::string text = "Downloading update v" + version + "…  " + numfmt::fixed(mb, 1);
    if (total > 0) text += " / " + numfmt::fixed(static_cast<double>(total) / 1048576.0, 1);
    text += " MB";
    s.setStatusSafe(text);
  };
}

void startupUpdateTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  ops.cleanup();
  updateInfo info = ops.check(updateURL);
  if (info.newer) {
    {
      std::lock_guard<std::mutex> lock(s.uiMu);
      s.updateVersion = info.version;
      s.updateSHA = info.sha;
      s.setStatusLocked("New version v" + info.version + " found — updating automatically, please wait…");
    }
    std::string err = ops.install(updateURL, info.sha, dlProgress(info.version, ops, s));
    if (err.empty()) {
      finishInstalled(info.version, ops, s);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s.uiMu);
      s.setStatusLocked("Auto-update failed (" + err + ") — continuing on v" + appVersion + kContinue);
      s.updateChecked = true;
    }
    s.updateBusy = false;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    if (!info.error.empty())
      s.setStatusLocked("Update check failed (" + info.error + ") — continuing on v" + appVersion + kContinue);
    else
      s.setStatusLocked("You are on the latest version (v" + std::string(appVersion) + ")" + kContinue);
    s.updateChecked = true;
  }
  s.updateBusy = false;
}

void onUpdate(uiView& view, const windowState& ws, const std::string& updateURL, const updateOps& ops, sharedState& s) {
  if (s.updateBusy || ws.running != 0) {
    view.setStatus("Finish or Stop the current run first, then update.");
    return;
  }
  s.updateBusy = true;
  std::string version;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    version = s.updateVersion;
  }
  view.enable(control::update, false);
  if (!version.empty()) {
    view.setStatus("Downloading update v" + version + "…");
    view.enable(control::startStop, false);
    ops.startTask([updateURL, ops, &s] { updateInstallTask(updateURL, ops, s); });
  } else {
    view.setStatus("Checking for updates…");
    ops.startTask([updateURL, ops, &s] { updateCheckTask(updateURL, ops, s); });
  }
}

void updateCheckTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  updateInfo info = ops.check(updateURL);
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    if (info.newer) {
      s.updateVersion = info.version;
      s.updateSHA = info.sha;
      s.setStatusLocked("Update v" + info.version + " is available — click Update again to install.");
    } else if (info.error.empty()) {
      s.setStatusLocked("You are on the latest version (v" + std::string(appVersion) + ").");
    } else {
      s.setStatusLocked("Update check failed: " + info.error);
    }
  }
  s.updateBusy = false;
}

void updateInstallTask(const std::string& updateURL, const updateOps& ops, sharedState& s) {
  std::string version, sha;
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    version = s.updateVersion;
    sha = s.updateSHA;
  }
  std::string err = ops.install(updateURL, sha, dlProgress(version, ops, s));
  if (err.empty()) {
    finishInstalled(version, ops, s);
    return;
  }
  s.setStatusSafe("Update failed: " + err);
  s.updateBusy = false;
}
