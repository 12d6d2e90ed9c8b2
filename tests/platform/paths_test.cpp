/*
 * Pins how a path is cut to its folder and a folder joined to a file name: a root keeps its
 * separator, a bare name has an empty folder, and joining never doubles a separator.
 */
#include <gtest/gtest.h>

#include "platform/files.h"

TEST(Paths, FolderOfAPath) {
  struct {
    const char* path;
    const char* dir;
  } cases[] = {
      {"C:\\tools\\velqor-diagnostic-tool.exe", "C:\\tools"},
      {"C:\\velqor-diagnostic-tool.exe", "C:\\"},  // "C:" alone would be drive C's current folder
      {"/opt/zelk/tool", "/opt/zelk"},
      {"/tool", "/"},
      {"tool.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::dirName(c.path), c.dir) << c.path;
  EXPECT_EQ(platform::joinPath("C:\\", "zelk-monitor.conf"), "C:\\zelk-monitor.conf");
  EXPECT_EQ(platform::joinPath("/", "zelk-monitor.conf"), "/zelk-monitor.conf");
  EXPECT_EQ(platform::joinPath("", "zelk-monitor.conf"), "zelk-monitor.conf");
}
