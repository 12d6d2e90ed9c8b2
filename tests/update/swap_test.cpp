// The swap of a verified build into place, with each file operation made to fail in turn: whatever
// fails, a program stays under the executable's name, or the message says where it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"
#include "update/install.h"

namespace fs = std::filesystem;

namespace {

// The real file operations, except the one named `fails`, which answers "injected failure".
// Renames are named by their direction: "old" (executable to .old), "install" (.new to the
// executable) and "rollback" (.old back to the executable).
struct faultyOps {
  std::string exe;
  std::vector<std::string> fails;
  std::vector<std::string> started;

  bool failing(const std::string& op) const { return std::find(fails.begin(), fails.end(), op) != fails.end(); }
  std::string renameName(const std::string& from, const std::string& to) const {
    if (from == exe) return "old";
    if (to == exe && from == exe + ".new") return "install";
    return "rollback";
  }
  installOps ops() {
    installOps o = systemInstallOps();
    const installOps real = o;
    o.write = [this, real](const std::string& p, const std::string& d) {
      return failing("write") ? "injected failure" : real.write(p, d);
    };
    o.flush = [this, real](const std::string& p) { return failing("flush") ? "injected failure" : real.flush(p); };
    o.rename = [this, real](const std::string& from, const std::string& to) {
      return failing(renameName(from, to)) ? "injected failure" : real.rename(from, to);
    };
    o.start = [this](const std::string& e, const std::string& dir) {
      if (failing("start")) return std::string("injected failure");
      started.push_back(e + " in " + dir);
      return std::string();
    };
    return o;
  }
};

std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = platform::readFile(e.path().string()).value_or("<unreadable>");
  return out;
}

}  // namespace

TEST(Swap, EveryFailureLeavesAProgramInPlaceOrSaysWhereItIs) {
  const std::string dash = " \u2014 ";
  struct {
    const char* name;
    std::vector<std::string> fails;
    std::string error;  // the text before the exe path, or the whole text
    std::map<std::string, std::string> after;
  } cases[] = {
      {"success", {}, "", {{"tool.exe", "new build"}, {"tool.exe.old", "old build"}}},
      {"write fails", {"write"}, "cannot write update: injected failure", {{"tool.exe", "old build"}}},
      {"flush fails", {"flush"}, "cannot write update: injected failure", {{"tool.exe", "old build"}}},
      {"rename to .old fails", {"old"}, "cannot stage update: injected failure", {{"tool.exe", "old build"}}},
      {"install rename fails, roll-back works",
       {"install"},
       "cannot install update: injected failure",
       {{"tool.exe", "old build"}, {"tool.exe.new", "new build"}}},
      {"install rename and roll-back fail",
       {"install", "rollback"},
       "cannot install update: injected failure" + dash + "the previous build is at ",
       {{"tool.exe.old", "old build"}, {"tool.exe.new", "new build"}}},
      {"relaunch fails",
       {"start"},
       "updated, but relaunch failed: injected failure" + dash + "please open the app again",
       {{"tool.exe", "new build"}, {"tool.exe.old", "old build"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::tempDir dir;
    const std::string exe = dir.file("tool.exe");
    ASSERT_EQ(platform::writeFile(exe, "old build"), "");
    ASSERT_EQ(platform::writeFile(exe + ".old", "stale"), "");  // an earlier update's leftover
    faultyOps f{exe, c.fails, {}};
    std::string err = swapIn("new build", exe, f.ops());
    if (c.fails == std::vector<std::string>{"install", "rollback"})
      EXPECT_EQ(err, c.error + exe + ".old");
    else
      EXPECT_EQ(err, c.error);
    auto after = c.after;
    if (c.fails == std::vector<std::string>{"write"} || c.fails == std::vector<std::string>{"flush"})
      after["tool.exe.old"] = "stale";  // nothing was touched past the failed write
    EXPECT_EQ(folder(dir.path()), after);
    bool launched = c.error.empty();
    EXPECT_EQ(f.started.size(), launched ? 1u : 0u);
    if (launched) {
      EXPECT_EQ(f.started[0], exe + " in " + dir.path());
    }
  }
}
