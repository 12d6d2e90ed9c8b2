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
void finishInstalled(const std::string& version, const updateOps& ops) {
  setStatusSafe("Updated to v" + version + " — restarting…");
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
  ops.startTask = [](std::function<void()> task) {
    if (!startDetached(std::move(task))) {
      setStatusSafe("Could not start the update task.");
      updateBusy() = false;
    }
  };
  return ops;
}

progressFn dlProgress(const std::string& version, const updateOps& ops) {
  // Empty until the first call, which always writes a status.
  auto last = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  return [version, now = ops.now, last](int64_t soFar, int64_t total) {
    auto t = now();
    if (*last && t - **last < std::chrono::milliseconds(300)) return;
    *last = t;
    double mb = static_cast<double>(soFar) / 1048576.0;
    std::string text = "Downloading update v" + version + "…  " + numfmt::fixed(mb, 1);
    if (total > 0) text += " / " + numfmt::fixed(static_cast<double>(total) / 1048576.0, 1);
    text += " MB";
    setStatusSafe(text);
  };
}

void startupUpdateTask(const std::string& updateURL, const updateOps& ops) {
  ops.cleanup();
  updateInfo info = ops.check(updateURL);
  auto& s = shared();
  if (info.newer) {
    {
      std::lock_guard<std::mutex> lock(s.uiMu);
      s.updateVersion = info.version;
      s.updateSHA = info.sha;
      setStatusLocked(s, "New version v" + info.version + " found — updating automatically, please wait…");
    }
    std::string err = ops.install(updateURL, info.sha, dlProgress(info.version, ops));
    if (err.empty()) {
      finishInstalled(info.version, ops);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s.uiMu);
      setStatusLocked(s, "Auto-update failed (" + err + ") — continuing on v" + appVersion + kContinue);
      s.updateChecked = true;
    }
    updateBusy() = false;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    if (!info.error.empty())
      setStatusLocked(s, "Update check failed (" + info.error + ") — continuing on v" + appVersion + kContinue);
    else
      setStatusLocked(s, "You are on the latest version (v" + std::string(appVersion) + ")" + kContinue);
    s.updateChecked = true;
  }
  updateBusy() = false;
}

void onUpdate(uiView& view, const windowState& ws, const std::string& updateURL, const updateOps& ops) {
  if (updateBusy() || ws.running != 0) {
    view.setStatus("Finish or Stop the current run first, then update.");
    return;
  }
  updateBusy() = true;
  std::string version;
  {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.uiMu);
    version = s.updateVersion;
  }
  view.enable(control::update, false);
  if (!version.empty()) {
    view.setStatus("Downloading update v" + version + "…");
    view.enable(control::startStop, false);
    ops.startTask([updateURL, ops] { updateInstallTask(updateURL, ops); });
  } else {
    view.setStatus("Checking for updates…");
    ops.startTask([updateURL, ops] { updateCheckTask(updateURL, ops); });
  }
}

void updateCheckTask(const std::string& updateURL, const updateOps& ops) {
  updateInfo info = ops.check(updateURL);
  {
    auto& s = shared();
    std::lock_guard<std::mutex> lock(s.uiMu);
    if (info.newer) {
      s.updateVersion = info.version;
      s.updateSHA = info.sha;
      setStatusLocked(s, "Update v" + info.version + " is available — click Update again to install.");
    } else if (info.error.empty()) {
      setStatusLocked(s, "You are on the latest version (v" + std::string(appVersion) + ").");
    } else {
      setStatusLocked(s, "Update check failed: " + info.error);
    }
  }
  updateBusy() = false;
}

void updateInstallTask(const std::string& updateURL, const updateOps& ops) {
  std::string version, sha;
  auto& s = shared();
  {
    std::lock_guard<std::mutex> lock(s.uiMu);
    version = s.updateVersion;
    sha = s.updateSHA;
  }
  std::string err = ops.install(updateURL, sha, dlProgress(version, ops));
  if (err.empty()) {
    finishInstalled(version, ops);
    return;
  }
  setStatusSafe("Update failed: " + err);
  updateBusy() = false;
}
