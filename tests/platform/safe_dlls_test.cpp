// The DLL guard's decisions, through a loader whose ways can be taken away: it runs on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/safe_dlls.h"

namespace {

// A loader that logs every attempt; each way works or not as the case says.
struct fakeLoader {
  bool hasSearchFlag = true;
  std::string folder = "C:\\Windows\\system32";
  std::vector<std::string> fromSystemFolder, byPath;
  int restricted = 0;
  char module = 0;  // its address stands for a loaded module

  // The lambdas hold this loader's address, so it must outlive the returned ops. Each attempt is
  // logged before its result is known, so failed ones show up too.
  platform::dllLoaderOps ops() {
    return {[this] { restricted++; },
            [this](const std::string& name) -> void* {
              fromSystemFolder.push_back(name);
              return hasSearchFlag ? &module : nullptr;
            },
            [this] { return folder; },
            [this](const std::string& path) -> void* {
              byPath.push_back(path);
              return &module;
            }};
  }
};

// The expected log in the order of kGuardedDlls; comparing whole vectors also catches a DLL that
// is missing, repeated or out of order.
std::vector<std::string> guarded(const std::string& prefix) {
  std::vector<std::string> out;
  for (const char* dll : platform::kGuardedDlls) out.push_back(prefix + dll);
  return out;
}

}  // namespace

TEST(SafeDlls, SystemFolderOnlyEveryWayOrNone) {
  {
    SCOPED_TRACE("a current system: the search restricted, every DLL by the system folder's search");
    fakeLoader l;
    platform::guardDlls(l.ops());
    EXPECT_EQ(l.restricted, 1);
    EXPECT_EQ(l.fromSystemFolder, guarded(""));
    EXPECT_TRUE(l.byPath.empty());
  }
  {
    SCOPED_TRACE("Windows 7 without the update: every DLL by its full path in the system folder");
    fakeLoader l;
    // A null from the first way is what sends the guard on to full paths.
    l.hasSearchFlag = false;
    platform::guardDlls(l.ops());
    EXPECT_EQ(l.byPath, guarded("C:\\Windows\\system32\\"));
  }
  {
    SCOPED_TRACE("no system folder either: nothing is loaded, and nothing by a bare name");
    fakeLoader l;
    l.hasSearchFlag = false;
    l.folder = "";
    // Called directly rather than through guardDlls, so that the null result can be seen for each
    // DLL.
    for (const char* dll : platform::kGuardedDlls) EXPECT_EQ(platform::loadSystemDll(l.ops(), dll), nullptr);
    // An empty folder must stop the load before a path is built, or the name alone would go
    // through the ordinary DLL search.
    EXPECT_TRUE(l.byPath.empty());
  }
  {
    SCOPED_TRACE("a system folder given with its trailing separator");
    fakeLoader l;
    l.hasSearchFlag = false;
    l.folder = "D:\\WINNT\\SYSTEM32\\";
    EXPECT_NE(platform::loadSystemDll(l.ops(), "iphlpapi.dll"), nullptr);
    // The separator already there is kept and no second one added, unlike the earlier case, where
    // the folder came without one and the join supplied it.
    EXPECT_EQ(l.byPath, std::vector<std::string>{"D:\\WINNT\\SYSTEM32\\iphlpapi.dll"});
  }
}
