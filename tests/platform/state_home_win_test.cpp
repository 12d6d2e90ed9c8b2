// The per-user state folder on Windows: where it is, and the folders made for it.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/state_home.h"
#include "support/test_support.h"

using testsupport::envVar;

TEST(StateHome, LocalAppDataElseTheKnownFolder) {
  {
    // This override lives only inside the inner block, so it is destroyed before the second one
    // for the same variable is created.
    envVar local("LOCALAPPDATA", "C:\\Users\\desk\\AppData\\Local");
    EXPECT_EQ(platform::userStateHome().path, "C:\\Users\\desk\\AppData\\Local");
  }
  envVar none("LOCALAPPDATA", "", true);
  const platform::pathResult r = platform::userStateHome();
  // An empty error means success. The folder found depends on the account running the test, so
  // only a non-empty path can be checked.
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.path.empty()) << "the system's known folder";
  EXPECT_EQ(platform::programFolderName("Velqor"), "Velqor");
}

TEST(PrivateFolder, MadeWithItsParentsAndAFileIsRefused) {
  testsupport::tempDir dir;
  // Neither "Local" nor "Velqor" exists in the fresh folder, so the single call below has to make
  // two levels.
  const std::string state = platform::joinPath(platform::joinPath(dir.path(), "Local"), "Velqor");
  EXPECT_EQ(platform::makePrivateFolder(state), "");
  EXPECT_EQ(platform::makePrivateFolder(state), "") << "again: it is there already";
  ASSERT_EQ(platform::writeFile(platform::joinPath(state, "reporter-token"), "secret", 0600), "");
  EXPECT_EQ(platform::readFile(platform::joinPath(state, "reporter-token")), "secret");
  const std::string file = dir.file("file");
  ASSERT_EQ(platform::writeFile(file, "x"), "");
  EXPECT_EQ(platform::makePrivateFolder(file), file + " is not a folder");
}
