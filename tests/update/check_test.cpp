#include "update/check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "platform/sha256.h"

#include "support/stub_client.h"
#include "support/test_support.h"
#include "update/signing_vectors.h"

namespace {

using signingVectors::kHash;
using testsupport::kVersion;
const std::string kHashUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct versionCase {
  const char* name;  // also the stub folder the file is served from
  std::string body;
  std::string version;
  std::string sha;
  bool newer;
  std::string error;
};

const std::vector<versionCase>& versionCases() {
  static const std::vector<versionCase> cases = {
      // Only the version: no hash, and newer.
      {"only-version", "1.8.0", "1.8.0", "", true, ""},
      // Version and hash on one line with surrounding white space.
      {"with-hash", "  1.8.0 " + kHash + "\n", "1.8.0", kHash, true, ""},
      // Fields on separate lines, CR LF, a third field ignored.
      {"lines", "1.8.0\r\n" + kHash + "\r\nnotes\r\n", "1.8.0", kHash, true, ""},
      // Fields split at Unicode white space (NO-BREAK SPACE, EM SPACE).
      {"unicode-space", "1.8.0\u00a0\u2003" + kHash, "1.8.0", kHash, true, ""},
      // One leading lower-case v is removed.
      {"v-prefix", "v1.8.0", "1.8.0", "", true, ""},
      // Only one of two v's is removed; "v1" then counts as 0, so not newer.
      {"vv-prefix", "vv1.8.0", "v1.8.0", "", false, ""},
      // Upper-case V is kept and makes the first part 0.
      {"upper-V-prefix", "V1.8.0", "V1.8.0", "", false, ""},
      // The same version is not newer; a fourth part makes it newer.
      {"same", kVersion, kVersion, "", false, ""},
      {"four-parts", kVersion + ".1", kVersion + ".1", "", true, ""},
      // 1.7 is older; 1.10 is newer (parts compare as numbers).
      {"shorter", "1.7", "1.7", "", false, ""},
      {"ten", "1.10", "1.10", "", true, ""},
      {"older", "1.6.99", "1.6.99", "", false, ""},
      // A hash of 63 or 65 characters counts as none; upper case is lowered.
      {"hash-63", "1.8.0 " + kHash.substr(1), "1.8.0", "", true, ""},
      {"hash-65", "1.8.0 " + kHash + "0", "1.8.0", "", true, ""},
      {"hash-upper", "1.8.0 " + kHashUpper, "1.8.0", kHash, true, ""},
      // A version with a direction override and a zero-width space in it is shown without them.
      {"hidden-characters", "1.8.0\u202e\u200bX " + kHash, "1.8.0  X", kHash, true, ""},
      // Blank and all-white-space files.
      {"blank", "", "", "", false, "version.txt is empty"},
      {"white", " \t\r\n\v\f\u2028 ", "", "", false, "version.txt is empty"},
  };
  return cases;
}

TEST(VersionText, FieldsOfEveryCase) {
  for (const auto& c : versionCases()) {
    SCOPED_TRACE(c.name);
    updateInfo got = parseVersionText(c.body);
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.sha, c.sha);
    EXPECT_EQ(got.newer, c.newer);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(VerCmp, Table) {
  struct {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.7.3", "1.7.3", 0},
      {"1.7.3", "1.7.3.0", 0},  // missing parts count as 0
      {"1.7.10", "1.7.9", 1},   // numeric, not text, order
      {"1.7.3", "1.8.0", -1},
      {" 1.7.3 ", "1.7.3", 0},     // the texts are trimmed
      {"1. 7 .3", "1.7.3", 0},     // and so is each part
      {"1.7.3-beta", "1.7.0", 0},  // a part that is not an integer counts as 0
      {"+2", "2", 0},              // a sign is allowed
      {"-1", "0", -1},
      {"", "0", 0},                                          // an empty text is one empty part, 0
      {"99999999999999999999", "9223372036854775807", 0},    // clamped to the int64 maximum
      {"-99999999999999999999", "-9223372036854775808", 0},  // and minimum
      {"9223372036854775808", "9223372036854775806", 1},
      {"1..2", "1.0.2", 0},
      {"v1.8", "1.8", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(verCmp(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(ShortNetErr, Table) {
  using platform::netFail;
  std::string long121(121, 'x');
  long121[0] = 'A';
  // 119 ASCII bytes then an em dash: the last 120 bytes start inside the dash, so the cut moves past it.
  std::string splitChar = std::string(2, 'y') + "—" + std::string(118, 'z');
  struct {
    netFail kind;
    std::string message;
    std::string want;
  } cases[] = {
      {netFail::noSuchHost, "lookup updates.example.net:443: no such host", "DNS lookup failed (no such host)"},
      {netFail::certificate, "connect 10.0.0.1:443: TLS certificate problem: bad CA", "HTTPS certificate problem"},
      {netFail::timeout, "request timed out while awaiting headers", "timed out"},
      {netFail::refused, "connect 127.0.0.1:9: connection refused", "connection refused"},
      // The kind decides, not words in the message.
      {netFail::other, "certificate ... timed out ... connection refused",
       "certificate ... timed out ... connection refused"},
      {netFail::interrupted, "short failure", "short failure"},
      {netFail::other, std::string(120, 'q'), std::string(120, 'q')},
      {netFail::other, long121, long121.substr(1)},
      {netFail::badRequest, splitChar, std::string(118, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(shortNetErr({c.kind, c.message}), c.want) << c.message;
}

TEST(CheckUpdate, NoURLRequestsNothing) {
  updateInfo got = checkUpdate("");
  EXPECT_EQ(got.error, "no update URL configured");
  EXPECT_EQ(got.version, "");
  EXPECT_FALSE(got.newer);
}

TEST(CheckUpdate, EveryVersionCaseOverHTTP) {
  NEED_STUB(s);
  for (const auto& c : versionCases()) {
    SCOPED_TRACE(c.name);
    s.put(std::string("check/") + c.name + "/version.txt", c.body);
    updateInfo got = checkUpdate(s.url(std::string("/check/") + c.name));
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.sha, c.sha);
    EXPECT_EQ(got.newer, c.newer);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(CheckUpdate, ReplyForms) {
  NEED_STUB(s);
  s.put("forms/version.txt", "1.9.2 " + kHashUpper + "\n");
  // 4096 bytes of white space and then a version: the version lies beyond what is read.
  s.put("late/version.txt", std::string(4096, ' ') + "1.9.2");
  // The hash begins at byte 4070 and is cut at 4096: 26 characters left, so no hash.
  s.put("cut-hash/version.txt", "1.9.2" + std::string(4065, ' ') + kHash);
  // The hash ends exactly at byte 4096; what follows it is never read.
  s.put("fits/version.txt", "1.9.2" + std::string(4096 - 5 - 64, ' ') + kHash + "trailing");
  struct {
    std::string base;
    std::string version;
    std::string sha;
    std::string error;
  } cases[] = {
      {"/forms", "1.9.2", kHash, ""},
      {"/~redirect/forms", "1.9.2", kHash, ""},  // a redirect is followed
      {"/~nolen/forms", "1.9.2", kHash, ""},     // close-delimited body
      {"/~chunked/forms", "1.9.2", kHash, ""},   // chunked body
      {"/late", "", "", "version.txt is empty"},
      {"/cut-hash", "1.9.2", "", ""},
      {"/~nolen/fits", "1.9.2", kHash, ""},
      {"/missing", "", "", "server replied HTTP 404 for version.txt"},
      {"/~status=500/forms", "", "", "server replied HTTP 500 for version.txt"},
      {"/~cut=3/forms", "", "",
       "could not read version.txt: read body from 127.0.0.1:" + s.port + ": unexpected EOF after 3 of 71 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    updateInfo got = checkUpdate(s.url(c.base));
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.sha, c.sha);
    EXPECT_EQ(got.error, c.error);
    if (!c.error.empty()) {
      EXPECT_FALSE(got.newer);
    }
  }
}

TEST(CheckUpdate, StalledServerTimesOutWithinTheLimit) {
  NEED_STUB(s);
  s.put("slow/version.txt", "1.9.2 " + kHash);
  struct {
    std::string base;
    std::string error;
  } cases[] = {
      {"/~stall/slow", "timed out"},                                     // no answer at all
      {"/~stallbody=40/slow", "could not read version.txt: timed out"},  // the body stops half-way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto start = std::chrono::steady_clock::now();
    updateInfo got = checkUpdate(s.url(c.base), std::chrono::milliseconds(1500));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got.error, c.error);
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(8000));  // bounded, not the stub's forever
  }
}

TEST(CheckUpdate, WithAKeyOnlySignedFilesAreOffered) {
  NEED_STUB(s);
  using namespace signingVectors;
  updateTrust trust{keyOf(kKey), [] { return std::string(64, 'f'); }};
  struct {
    const char* name;
    std::string body;
    std::string version;
    std::string error;
  } cases[] = {
      {"signed", "1.8.0\n" + kHash + "\n" + kSig180 + "\n", "1.8.0", ""},
      {"signed-not-newer", "1.7.3 " + kHash + " " + kSig173, "1.7.3", ""},
      {"unsigned", "1.8.0 " + kHash, "", "update signature missing"},
      {"malformed", "1.8.0 " + kHash + " " + kSig180.substr(2), "", "update signature missing"},
      {"wrong-key", "1.8.0 " + kHash + " " + kSig180OtherKey, "", "update signature invalid"},
      {"tampered", "1.9.0 " + kHash + " " + kSig180, "", "update signature invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.put(std::string("signed/") + c.name + "/version.txt", c.body);
    updateInfo got = checkUpdate(s.url(std::string("/signed/") + c.name), kCheckLimit, trust);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.version, c.version);
    EXPECT_EQ(got.sha, c.error.empty() ? kHash : "");
    EXPECT_EQ(got.newer, c.error.empty() && c.version == "1.8.0");
  }
}

TEST(CheckUpdate, AFileThatIsThisBuildIsNotOfferedAgain) {
  NEED_STUB(s);
  s.put("self/version.txt", "v1.8.0 " + text::asciiUpper(kHash));
  s.put("self-older/version.txt", "1.7.3 " + kHash);
  updateTrust trust{std::nullopt, [] { return kHash; }};
  updateInfo got = checkUpdate(s.url("/self"), kCheckLimit, trust);
  EXPECT_EQ(got.error, "version.txt offers v1.8.0, but its file is this build");
  EXPECT_EQ(got.version, "");
  EXPECT_EQ(got.sha, "");
  EXPECT_FALSE(got.newer);
  // Not newer: nothing would be installed, so nothing to say.
  got = checkUpdate(s.url("/self-older"), kCheckLimit, trust);
  EXPECT_EQ(got.error, "");
  EXPECT_FALSE(got.newer);
}

TEST(CheckUpdate, RefusedPort) {
  NEED_STUB(s);
  auto start = std::chrono::steady_clock::now();
  updateInfo got = checkUpdate("http://127.0.0.1:" + s.closedPort);
  EXPECT_EQ(got.error, "connection refused");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(CheckUpdate, UnknownHost) {
  if (!platform::httpSupported()) GTEST_SKIP() << "no HTTP client on this platform";
  // A lookup of a name that does not exist would leave the machine unless the test runs in a
  // network namespace with loopback only.
  if (!testsupport::networkIsolated())
    GTEST_SKIP() << "needs ZELK_TEST_ISOLATED=1 (a network namespace with loopback only)";
  updateInfo got = checkUpdate("http://no-such-host.invalid");
  EXPECT_EQ(got.error, "DNS lookup failed (no such host)");
}

TEST(CheckUpdate, MalformedURL) {
  NEED_STUB(s);
  updateInfo got = checkUpdate("ftp://127.0.0.1:" + s.port);
  EXPECT_EQ(got.error.rfind("invalid request URL: ", 0), 0u) << got.error;
}

}  // namespace

TEST(UpdateTrust, OwnHashIsThatOfTheRunningFile) {
  // The loop guard compares the offered file with this one: the bytes on the disk, not their name.
  const platform::pathResult self = platform::exePath();
  ASSERT_EQ(self.error, "");
  std::ifstream file(std::filesystem::u8path(self.path), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(buildTrust().ownSHA(), platform::sha256Hex(bytes));
}
