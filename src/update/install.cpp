#include "update/install.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "update/check.h"

namespace {

struct download {
  std::string image;
  std::string error;  // empty on success
};

download fetchImage(const std::string& url, std::chrono::milliseconds limit, const progressFn& progress) {
  download d;
  auto until = std::chrono::steady_clock::now() + limit;
  platform::httpRequest req;
  req.url = url;
  req.bodyLimit = kImageLimit;
  platform::httpOpenResult open = platform::httpOpen(req, until);
  if (!open.response) {
    if (open.error.kind == platform::netFail::badRequest)
      d.error = open.error.message;
    else
      d.error = "download failed: " + shortNetErr(open.error);
    return d;
  }
  platform::httpResponse& resp = *open.response;
  if (resp.status() != 200) {
    d.error = "download failed: HTTP " + std::to_string(resp.status());
    return d;
  }
  int64_t total = resp.contentLength();
  // Room for the announced length up front spares the copies of a growing buffer (never past the limit).
  if (total > 0) d.image.reserve(static_cast<size_t>(std::min<int64_t>(total, kImageLimit)));
  // One buffer for every read of this download.
  std::vector<char> buf(kReadBuffer);
  // The request's body limit ends the body at kImageLimit bytes; nothing past it is read.
  for (;;) {
    platform::httpReadResult got = resp.read(buf.data(), buf.size());
    if (got.failed) {
      d.error = "download interrupted at " + std::to_string(d.image.size() / 1024) + " KB: " + shortNetErr(got.error);
      return d;
    }
    if (got.end) break;
    d.image.append(buf.data(), got.count);
    if (progress) progress(static_cast<int64_t>(d.image.size()), total);
  }
  return d;
}

}  // namespace

std::string doUpdate(const std::string& baseURL, const std::string& expectedSHA, const progressFn& progress,
                     const installTarget& target) {
  download d = fetchImage(baseURL + "/" + kBuildFileName, target.limit, progress);
  if (!d.error.empty()) return d.error;
  const std::string& image = d.image;
  if (image.size() < kImageMinimum)
    return "downloaded file too small (" + std::to_string(image.size()) + " bytes) — not a valid build";
  if (image.compare(0, 2, "MZ") != 0) return "downloaded file is not a Windows exe";
  // An empty expected hash never matches: nothing unverified is written or started.
  std::string digest = platform::sha256Hex(image);
  if (expectedSHA.empty() || digest != expectedSHA) return "checksum mismatch — update aborted for safety";

  std::string exe = target.exePath;
  if (exe.empty()) {
    platform::pathResult self = platform::exePath();
    if (!self.error.empty()) return self.error;
    exe = self.path;
  }
  return swapIn(image, exe, target.ops);
}

installOps systemInstallOps() {
  // The new build is a program: executable where the system has such a mode.
  const auto writeProgram = [](const std::string& path, const std::string& data) {
    return platform::writeFile(path, data, 0755);
  };
  return {writeProgram, platform::flushFile, platform::renameFile, platform::removeFile, platform::startProcess};
}

std::string swapIn(const std::string& image, const std::string& exe, const installOps& ops) {
  const std::string staged = exe + ".new";
  const std::string previous = exe + ".old";
  // The new build is on the disk before any rename: a power cut right after the swap must not leave
  // a truncated program under the executable's name.
  std::string err = ops.write(staged, image);
  if (err.empty()) err = ops.flush(staged);
  if (!err.empty()) {
    ops.remove(staged);
    return "cannot write update: " + err;
  }
  ops.remove(previous);
  // Renaming a running executable works on Windows (deleting it does not).
  if (err = ops.rename(exe, previous); !err.empty()) {
    ops.remove(staged);
    return "cannot stage update: " + err;
  }
  if (err = ops.rename(staged, exe); !err.empty()) {
    // With the roll-back failing too, no program is left under its own name: say where it is.
    if (!ops.rename(previous, exe).empty())
      return "cannot install update: " + err + " — the previous build is at " + previous;
    return "cannot install update: " + err;
  }
  if (err = ops.start(exe, platform::dirName(exe)); !err.empty())
    return "updated, but relaunch failed: " + err + " — please open the app again";
  return {};
}

void cleanupOldUpdate(const std::string& exePath) {
  platform::removeFile(exePath + ".old");
}

void cleanupOldUpdate() {
  platform::pathResult self = platform::exePath();
  if (self.error.empty()) cleanupOldUpdate(self.path);
}
