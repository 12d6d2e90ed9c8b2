// The spool on a real POSIX state folder: what is kept is this user's alone, and a state folder that is
// a link or another user's is refused in one line, with nothing written or read through it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "report/collect.h"
#include "support/test_support.h"

namespace {

// Uses lstat, so a symbolic link would show its own mode and not its target's. The mask drops the
// file type but keeps the setuid, setgid and sticky bits, so comparing with 0700 also fails when
// one of those is set.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Without `got` every post fails with status 0, which sends the report to the spool; with `got`
// each document is recorded and answered 201. The lambda holds the bare pointer, so the vector
// must outlive the link.
collectorLink away(const std::string& state, std::vector<std::string>* got = nullptr) {
  collectorLink link;
  link.url = "https://collect.example.net/v1/reports";
  link.token = "t0k";
  link.state = {state, true, ""};
  link.post = [got](const std::string&, const std::string&, const std::string& doc) {
    if (got) got->push_back(doc);
    return got ? postAnswer{201, "", ""} : postAnswer{0, "connection refused", ""};
  };
  return link;
}

}  // namespace

TEST(CollectSpool, KeptForThisUserAloneWhateverTheUmask) {
  testsupport::tempDir dir;
  // With a umask of 0 the system strips no permission bits, so the modes checked below come from
  // the code's own doing. The umask belongs to the whole process and is put back before the first
  // check, so a failing ASSERT cannot leave it at 0.
  const mode_t old = umask(0);
  const std::string state = dir.path() + "/.local/state/velqor";
  const std::string why = collectReport("{\"id\": \"1\"}", away(state));
  umask(old);
  EXPECT_EQ(why, "connection refused; the report is kept and sent again after the next run");
  const std::string spool = state + "/zelk-spool";
  EXPECT_EQ(modeOf(state), 0700u);
  EXPECT_EQ(modeOf(spool), 0700u);
  const auto names = platform::fileNames(spool);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(modeOf(spool + "/" + names[0]), 0600u);
}

TEST(CollectSpool, AStateFolderThatIsALinkOrAnotherUsersIsRefused) {
  testsupport::tempDir dir;
  const std::string elsewhere = dir.path() + "/elsewhere";
  // The target is a real, empty folder, so the refusal is about the link itself and not about a
  // dangling one.
  std::filesystem::create_directory(elsewhere);
  const std::string linked = dir.path() + "/velqor";
  std::filesystem::create_directory_symlink(elsewhere, linked);
  EXPECT_EQ(collectReport("doc", away(linked)),
            "connection refused; the report could not be kept (" + linked + " is a symbolic link: refused)");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing written through the link";
  // What waits in a spool behind a link is not sent either: someone else may have put it there.
  std::filesystem::create_directory(elsewhere + "/zelk-spool");
  ASSERT_EQ(platform::writeFile(elsewhere + "/zelk-spool/00000000000000000001-0000.json", "planted"), "");
  std::vector<std::string> got;
  // Delivery succeeds here, so the refused folder causes no error text. Had the spool been read
  // through the link, "planted" would follow "new" in `got`.
  EXPECT_EQ(collectReport("new", away(linked, &got)), "");
  EXPECT_EQ(got, std::vector<std::string>{"new"});

  // The skip leaves the test at this point, after the link checks have already run for every user.
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string foreign = dir.path() + "/foreign";
  std::filesystem::create_directory(foreign);
  // The test runs as root here, which could write into the folder anyway, so the refusal has to
  // come from comparing owners and not from a failed write.
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);  // nobody
  EXPECT_EQ(collectReport("doc", away(foreign)),
            "connection refused; the report could not be kept (" + foreign + " belongs to another user: refused)");
  EXPECT_FALSE(std::filesystem::exists(foreign + "/zelk-spool"));
}

TEST(CollectSpool, AnEnrolledTokenIsThisUsersAloneAndARefusedFolderGetsNoEnrollment) {
  testsupport::tempDir dir;
  std::vector<std::string> urls;
  collectorLink link;
  link.url = "https://collect.example.net/v1/reports";
  link.enrollKey = std::string(64, 'e');
  link.state = {dir.path() + "/velqor", true, ""};
  // One function plays both endpoints and tells them apart by the end of the URL: an enrollment
  // gets a token of 64 characters, a report gets an empty 201.
  link.post = [&](const std::string& url, const std::string&, const std::string&) {
    urls.push_back(url);
    return url.ends_with("/enroll") ? postAnswer{201, "", "{\"token\": \"" + std::string(64, 'a') + "\"}"}
                                    : postAnswer{201, "", ""};
  };
  const mode_t old = umask(0);
  const std::string why = collectReport("doc", link);
  umask(old);
  EXPECT_EQ(why, "");
  // The order matters: the report can only be posted once the enrollment has returned its token.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://collect.example.net/v1/enroll", link.url}));
  EXPECT_EQ(modeOf(link.state.path), 0700u);
  EXPECT_EQ(modeOf(link.state.path + "/reporter-token"), 0600u);

  // A state folder that is a link: no token could be kept, so none is asked for.
  const std::string elsewhere = dir.path() + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  // Only the state path changes; key and post function stay as they were, so the different outcome
  // is due to the folder alone.
  link.state.path = dir.path() + "/linked";
  std::filesystem::create_directory_symlink(elsewhere, link.state.path);
  // The two URLs of the first run must go, or the emptiness check below could not show that the
  // folder is refused before any request.
  urls.clear();
  EXPECT_EQ(collectReport("doc", link),
            "the report was not sent and could not be kept (" + link.state.path + " is a symbolic link: refused)");
  EXPECT_TRUE(urls.empty());
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}
