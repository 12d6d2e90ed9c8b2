#include "update/install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/fake_build.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "support/stub_client.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string mzImage(size_t size) {
  std::string s(size, '\x01');
  s[0] = 'M';
  s[1] = 'Z';
  return s;
}

// Every entry of a folder, files with their content, so a test can show that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).generic_string();
    out[rel] = e.is_directory() ? "<folder>" : platform::readFile(e.path().string()).value_or("<unreadable>");
  }
  return out;
}

struct progressLog {
  std::vector<std::pair<int64_t, int64_t>> calls;
  progressFn fn() {
    return [this](int64_t soFar, int64_t total) { calls.emplace_back(soFar, total); };
  }
  // Every call carries the given total, byte counts rise by at most one read buffer, and the last is `last`.
  void expect(int64_t total, int64_t last) const {
    ASSERT_FALSE(calls.empty());
    int64_t prev = 0;
    for (const auto& [soFar, t] : calls) {
      EXPECT_EQ(t, total);
      EXPECT_GT(soFar, prev);
      EXPECT_LE(soFar - prev, static_cast<int64_t>(kReadBuffer));
      prev = soFar;
    }
    EXPECT_EQ(calls.back().first, last);
  }
};

class Install : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::writeFile(exe, "old build"), ""); }
  testsupport::tempDir dir;
  std::string exe = dir.file("tool.exe");
};

TEST_F(Install, SwapsTheBuildAndStartsItInItsFolder) {
  NEED_STUB(s);
  auto build = installtest::fakeBuild();
  ASSERT_TRUE(build) << "ZELK_FAKE_BUILD is not set";
  if (build->rfind("MZ", 0) != 0) GTEST_SKIP() << "the stand-in build is not a Windows program: this runs under Wine";
  // A real program padded to exactly 1 MiB, the smallest image accepted; padding keeps it runnable.
  ASSERT_LE(build->size(), kImageMinimum);
  std::string image = *build;
  image.resize(kImageMinimum, '\0');
  s.put("install/ok/velqor-diagnostic-tool.exe", image);
  // A stale ".old" from an earlier update goes before the running build takes its name.
  ASSERT_EQ(platform::writeFile(exe + ".old", "stale"), "");
  progressLog log;

  EXPECT_EQ(doUpdate(s.url("/install/ok"), platform::sha256Hex(image), log.fn(), {exe}), "");

  EXPECT_EQ(platform::readFile(exe), image);
  EXPECT_EQ(platform::readFile(exe + ".old"), "old build");
  EXPECT_FALSE(fs::exists(exe + ".new"));
  log.expect(static_cast<int64_t>(image.size()), static_cast<int64_t>(image.size()));
  auto cwd = installtest::waitForMarker(dir.path());
  ASSERT_TRUE(cwd) << "the new build did not start";
  EXPECT_TRUE(installtest::sameFolder(*cwd, dir.path())) << *cwd << " vs " << dir.path();
}

TEST_F(Install, RejectionsLeaveTheDiskAlone) {
  NEED_STUB(s);
  const std::string good = mzImage(kImageMinimum);
  const std::string goodSHA = platform::sha256Hex(good);
  const std::string small = mzImage(kImageMinimum - 1);
  std::string notExe = good;
  notExe[0] = 'P';
  notExe[1] = 'K';
  s.put("install/good/velqor-diagnostic-tool.exe", good);
  s.put("install/small/velqor-diagnostic-tool.exe", small);
  s.put("install/notexe/velqor-diagnostic-tool.exe", notExe);
  const std::string host = "127.0.0.1:" + s.port;
  struct {
    std::string base;
    std::string sha;
    std::string want;
    bool prefix;  // want is only the beginning (the rest is the platform's wording)
    std::chrono::milliseconds limit;
  } cases[] = {
      {s.url("/install/small"), platform::sha256Hex(small),
       "downloaded file too small (1048575 bytes) \u2014 not a valid build", false, kDownloadLimit},
      {s.url("/install/notexe"), platform::sha256Hex(notExe), "downloaded file is not a Windows exe", false,
       kDownloadLimit},
      // No expected hash: the download passes the size and "MZ" tests and still fails.
      {s.url("/install/good"), "", "checksum mismatch \u2014 update aborted for safety", false, kDownloadLimit},
      {s.url("/install/good"), platform::sha256Hex("other"), "checksum mismatch \u2014 update aborted for safety",
       false, kDownloadLimit},
      // The comparison is exact: the right digest in upper case does not match.
      {s.url("/install/good"), text::asciiUpper(goodSHA), "checksum mismatch \u2014 update aborted for safety", false,
       kDownloadLimit},
      {s.url("/install/missing"), goodSHA, "download failed: HTTP 404", false, kDownloadLimit},
      {s.url("/~status=503/install/good"), goodSHA, "download failed: HTTP 503", false, kDownloadLimit},
      {"http://127.0.0.1:" + s.closedPort, goodSHA, "download failed: connection refused", false, kDownloadLimit},
      {s.url("/~stall/install/good"), goodSHA, "download failed: timed out", false, 1500ms},
      {s.url("/~stallbody=204800/install/good"), goodSHA, "download interrupted at 200 KB: timed out", false, 1500ms},
      // Bodies cut short of their announced length; before the first KB the count reads 0.
      {s.url("/~cut=300000/install/good"), goodSHA,
       "download interrupted at 292 KB: read body from " + host + ": unexpected EOF after 300000 of 1048576 bytes",
       false, kDownloadLimit},
      {s.url("/~cut=1000/install/good"), goodSHA, "download interrupted at 0 KB: ", true, kDownloadLimit},
      // A request that cannot be built is reported as it is.
      {"ftp://127.0.0.1:" + s.port, goodSHA, "invalid request URL: ", true, kDownloadLimit},
  };
  const auto before = snapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    std::string err = doUpdate(c.base, c.sha, nullptr, {exe, c.limit});
    if (c.prefix) {
      EXPECT_EQ(err.rfind(c.want, 0), 0u) << err;
    } else {
      EXPECT_EQ(err, c.want);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST_F(Install, ProgressTotalIsMinusOneWithoutALength) {
  NEED_STUB(s);
  s.put("install/len/velqor-diagnostic-tool.exe", mzImage(kImageMinimum + 12345));
  const int64_t size = kImageMinimum + 12345;
  struct {
    const char* base;
    int64_t total;
  } cases[] = {
      {"/install/len", size},         // Content-Length announced
      {"/~nolen/install/len", -1},    // close-delimited
      {"/~chunked/install/len", -1},  // chunked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    progressLog log;
    EXPECT_EQ(doUpdate(s.url(c.base), "", log.fn(), {exe}), "checksum mismatch \u2014 update aborted for safety");
    log.expect(c.total, size);
  }
}

TEST_F(Install, BodyOverTheLimitIsCutAtExactly100MiB) {
  NEED_STUB(s);
  auto build = installtest::fakeBuild();
  ASSERT_TRUE(build) << "ZELK_FAKE_BUILD is not set";
  if (build->rfind("MZ", 0) != 0) GTEST_SKIP() << "the stand-in build is not a Windows program: this runs under Wine";
  s.put("install/big/velqor-diagnostic-tool.exe", *build);
  // The stub serves the program padded with zeros to 101 MiB. Only the first 100 MiB may be read, so
  // the digest of exactly those bytes is the one that matches.
  const int64_t served = 101 * 1048576;
  std::string first = *build;
  first.resize(kImageLimit, '\0');
  const std::string sha = platform::sha256Hex(first);
  first = std::string();
  progressLog log;

  EXPECT_EQ(doUpdate(s.url("/~big=" + std::to_string(served) + "/install/big"), sha, log.fn(), {exe}), "");

  log.expect(served, static_cast<int64_t>(kImageLimit));
  EXPECT_EQ(fs::file_size(exe), kImageLimit);
  EXPECT_EQ(platform::readFile(exe + ".old"), "old build");
  EXPECT_TRUE(installtest::waitForMarker(dir.path())) << "the new build did not start";
}

TEST_F(Install, UnwritableStagingFile) {
  NEED_STUB(s);
  const std::string image = mzImage(kImageMinimum);
  s.put("install/stage/velqor-diagnostic-tool.exe", image);
  // A folder where the ".new" file belongs cannot be written over, even by an administrator.
  fs::create_directory(exe + ".new");
  const auto before = snapshot(dir.path());
  std::string err = doUpdate(s.url("/install/stage"), platform::sha256Hex(image), nullptr, {exe});
  EXPECT_EQ(err.rfind("cannot write update: ", 0), 0u) << err;
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(Install, FailedStagingRenameRemovesTheNewFile) {
  NEED_STUB(s);
  const std::string image = mzImage(kImageMinimum);
  s.put("install/stage/velqor-diagnostic-tool.exe", image);
  // A non-empty folder at the ".old" name survives the removal and blocks the rename.
  fs::create_directories(exe + ".old/keep");
  const auto before = snapshot(dir.path());
  std::string err = doUpdate(s.url("/install/stage"), platform::sha256Hex(image), nullptr, {exe});
  EXPECT_EQ(err.rfind("cannot stage update: ", 0), 0u) << err;
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(Install, RelaunchFailureStillInstalls) {
  NEED_STUB(s);
  // Passes every check but is no runnable program.
  const std::string image = mzImage(kImageMinimum);
  s.put("install/norun/velqor-diagnostic-tool.exe", image);
  std::string err = doUpdate(s.url("/install/norun"), platform::sha256Hex(image), nullptr, {exe});
  EXPECT_EQ(err.rfind("updated, but relaunch failed: start " + exe + ": ", 0), 0u) << err;
  EXPECT_TRUE(err.ends_with(" \u2014 please open the app again")) << err;
  EXPECT_EQ(platform::readFile(exe), image);
  EXPECT_EQ(platform::readFile(exe + ".old"), "old build");
}

TEST_F(Install, CleanupRemovesTheOldBuild) {
  ASSERT_EQ(platform::writeFile(exe + ".old", "previous"), "");
  cleanupOldUpdate(exe);
  EXPECT_FALSE(fs::exists(exe + ".old"));
  EXPECT_TRUE(fs::exists(exe));
  cleanupOldUpdate(exe);  // nothing left to remove: still quiet
}

}  // namespace
