// The per-user state folder on POSIX: where it is, and the folders and files kept there for this user
// alone, on a real temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/state_home.h"
#include "support/test_support.h"

using testsupport::envVar;

namespace {

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The umask for the life of the object.
struct umaskSet {
  explicit umaskSet(mode_t m) : old(umask(m)) {}
  ~umaskSet() { umask(old); }
  mode_t old;
};

}  // namespace

TEST(StateHome, XdgStateHomeElseHome) {
  envVar home("HOME", "/home/desk");
  {
    envVar xdg("XDG_STATE_HOME", "/var/state/desk");
    EXPECT_EQ(platform::userStateHome().path, "/var/state/desk");
  }
  const struct {
    const char* xdg;  // nullptr: not set
    const char* want;
  } cases[] = {
      {nullptr, "/home/desk/.local/state"},
      {"", "/home/desk/.local/state"},
      {"relative/state", "/home/desk/.local/state"},  // the XDG rules ignore a relative path
  };
  for (const auto& c : cases) {
    envVar xdg("XDG_STATE_HOME", c.xdg ? c.xdg : "", c.xdg == nullptr);
    const platform::pathResult r = platform::userStateHome();
    EXPECT_EQ(r.path, c.want) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(r.error, "");
  }
  envVar noXdg("XDG_STATE_HOME", "", true);
  envVar noHome("HOME", "", true);
  EXPECT_EQ(platform::userStateHome().error, "no folder for this user's state: neither XDG_STATE_HOME nor HOME is set");
  EXPECT_EQ(platform::programFolderName("Velqor"), "velqor");
}

TEST(PrivateFolder, MadeWithItsParentsForThisUserAloneWhateverTheUmask) {
  testsupport::tempDir dir;
  umaskSet open(0);  // a umask that would leave everything open to everyone
  const std::string state = dir.path() + "/home/.local/state/velqor";
  ASSERT_EQ(platform::makePrivateFolder(state), "");
  for (const std::string& f : {dir.path() + "/home", dir.path() + "/home/.local", state}) EXPECT_EQ(modeOf(f), 0700u) << f;
  EXPECT_EQ(platform::makePrivateFolder(state), "") << "again: it is there already";

  // A file there gets exactly its mode: a new one, and one that was open before.
  const std::string token = state + "/reporter-token";
  ASSERT_EQ(platform::writeFile(token, "secret", 0600), "");
  EXPECT_EQ(modeOf(token), 0600u);
  ASSERT_EQ(platform::writeFile(token, "wide open", 0666), "");
  ASSERT_EQ(platform::writeFile(token, "secret again", 0600), "");
  EXPECT_EQ(modeOf(token), 0600u);
  EXPECT_EQ(platform::readFile(token), "secret again");

  // A folder of this user's that others could enter is closed to them.
  const std::string wide = dir.path() + "/wide";
  ASSERT_EQ(mkdir(wide.c_str(), 0777), 0);
  EXPECT_EQ(platform::makePrivateFolder(wide), "");
  EXPECT_EQ(modeOf(wide), 0700u);
}

TEST(PrivateFolder, ALinkAFileAndAnotherUsersFolderAreRefused) {
  testsupport::tempDir dir;
  const std::string elsewhere = dir.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const std::string linked = dir.path() + "/velqor";
  std::filesystem::create_directory_symlink(elsewhere, linked);
  EXPECT_EQ(platform::makePrivateFolder(linked), linked + " is a symbolic link: refused");
  EXPECT_EQ(platform::privateFolderProblem(linked), linked + " is a symbolic link: refused");
  EXPECT_EQ(modeOf(elsewhere), 0755u) << "nothing changed through the link";
  // Nor is a file written through a link put in its place.
  const std::string planted = dir.path() + "/planted";
  std::filesystem::create_symlink(elsewhere + "/target", planted);
  EXPECT_NE(platform::writeFile(planted, "x", 0600), "");
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/target"));

  const std::string file = dir.path() + "/file";
  ASSERT_EQ(platform::writeFile(file, "x"), "");
  EXPECT_EQ(platform::makePrivateFolder(file), file + " is not a folder");
  EXPECT_EQ(platform::privateFolderProblem(dir.path() + "/absent"), "") << "a folder not there yet is no problem";

  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string foreign = dir.path() + "/foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);  // nobody
  EXPECT_EQ(platform::makePrivateFolder(foreign), foreign + " belongs to another user: refused");
}
