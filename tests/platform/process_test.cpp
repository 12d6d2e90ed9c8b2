/*
 * Starts a real program from a temporary folder and compares the working folder it reports through
 * a marker file with the one asked for; a missing program must instead give an error text.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "support/fake_build.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

TEST(StartProcess, RunsInTheGivenFolder) {
  auto build = installtest::fakeBuild();
  if (!build) GTEST_SKIP() << "needs ZELK_FAKE_BUILD (set by ctest)";
  testsupport::tempDir dir;
  std::string exe = dir.file("started.exe");
  ASSERT_EQ(platform::writeFile(exe, *build, 0755), "");
  ASSERT_EQ(platform::startProcess(exe, dir.path()), "");
  // The started program runs alongside the test, so its marker has to be waited for.
  auto cwd = installtest::waitForMarker(dir.path());
  ASSERT_TRUE(cwd) << "the started program left no marker";
  EXPECT_TRUE(installtest::sameFolder(*cwd, dir.path())) << *cwd << " vs " << dir.path();
}

TEST(StartProcess, MissingProgramFails) {
  testsupport::tempDir dir;
  std::string exe = dir.file("absent.exe");
  std::string err = platform::startProcess(exe, dir.path());
  // Searching backwards from position 0 can match only at the start: a prefix test that leaves the
  // system's reason open.
  EXPECT_EQ(err.rfind("start " + exe + ": ", 0), 0u) << err;
}

}  // namespace
