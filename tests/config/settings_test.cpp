/*
 * Runs the settings code against a prepared environment and prepared settings files, and checks
 * the configuration, the identity lists or the error text that comes out. A test places values
 * with set and writeConf; resolve then takes the environment first, the file entries next, then
 * the default and last the fallback, and buildConfig turns the texts into typed values. The
 * environment, the working directory and the file beside the executable belong to the whole
 * process or outlive it, so the fixture clears them around each test, and two copies of this
 * executable running at once would share that last file.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "build_defaults.h"
#include "config/identity.h"
#include "config/settings.h"
#include "platform/files.h"
#include "support/test_support.h"

using testsupport::envVar;

namespace {

// SetUp clears these names because the environment ranks above the files and the defaults: a value
// left in the shell that starts the tests would decide the result.
const char* kEnvNames[] = {"ZELK_TARGET",    "ZELK_DURATION",  "TG_TOKEN",         "TG_CHAT",
                           "ZELK_SITE",      "ZELK_NO_ASN",    "ZELK_UPDATE_URL",  "ZELK_HOME_PREFIXES",
                           "ZELK_HOME_NAME", "ZELK_HOME_ASNS", "ZELK_SPECIAL_IPS", "ZELK_CGNAT",
                           "ZELK_FAMILY",    "ZELK_ENROLL_KEY"};

// Every test starts with no setting in the environment, in an empty working directory, with no
// file beside the executable, and with the identity lists restored afterwards.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : kEnvNames) env.push_back(std::make_unique<envVar>(n, "", true));
    cwd = std::make_unique<testsupport::chdirTo>(dir.path());
    // This path lies outside the temporary folder, so nothing removes the file along with dir. It
    // is deleted before the test as well as after it, since a run that was cut short may have left
    // one behind.
    exeConf = platform::joinPath(platform::dirName(platform::exePath().path), kConfFileName);
    platform::removeFile(exeConf);
  }
  void TearDown() override {
    platform::removeFile(exeConf);
    // Newest first, so a variable set twice ends with the value it had before the test.
    while (!env.empty()) env.pop_back();
  }
  // Each call stacks one more envVar that lives until TearDown, so a value lasts for the rest of
  // the test unless the same name is set again.
  void set(const char* name, const std::string& value) { env.push_back(std::make_unique<envVar>(name, value)); }
  void writeConf(const std::string& content) { dir.write(kConfFileName, content); }

  // Declared before cwd, and members are destroyed in reverse order, so the working directory
  // object goes while the temporary folder object still exists.
  testsupport::tempDir dir;
  std::vector<std::unique_ptr<envVar>> env;
  std::unique_ptr<testsupport::chdirTo> cwd;
  std::string exeConf;
};

}  // namespace

TEST_F(Settings, ResolveOrderEnvFileDefaultFallback) {
  writeConf("site = from-file\nduration=90s\n");
  // The file is already written here, yet the answer is the fallback: resolve looks only at the
  // entries it is handed and reads no file itself.
  EXPECT_EQ(resolve({}, "ZELK_SITE", "site", "", "fb"), "fb") << "no file entries";
  const confEntries f = loadConf();
  EXPECT_EQ(resolve(f, "ZELK_SITE", "site", "dflt", "fb"), "from-file");
  set("ZELK_SITE", "  from env  ");
  EXPECT_EQ(resolve(f, "ZELK_SITE", "site", "dflt", "fb"), "  from env  ") << "env values are used untrimmed";
  set("ZELK_SITE", "");
  EXPECT_EQ(resolve(f, "ZELK_SITE", "site", "dflt", "fb"), "from-file") << "an empty env value counts as unset";
  EXPECT_EQ(resolve(f, "ZELK_NONE", "none", "dflt", "fb"), "dflt");
  EXPECT_EQ(resolve(f, "ZELK_NONE", "none", "", "fb"), "fb");
  EXPECT_EQ(resolve(f, "", "", "", ""), "");
}

TEST_F(Settings, FileSyntax) {
  writeConf(
      "# comment\n"
      "\n"
      "  TARGET : example.invalid \r\n"
      "tg_token=123:abc:def\n"
      "site='\"  quoted site \"'\n"
      "home_name = \"\"\n"
      "no separator line\n"
      "=novalue-key\n"
      "update_url = x # not a comment\n"
      "tg_chat = first\n"
      "tg_chat = second\n"
      "NO_AS\xC3\x91 = 1\n"       // keys lower-case by Unicode: \xC3\x91 is N with tilde
      "DURAT\xC4\xB0ON = 7s\n");  // dotted capital I lower-cases to a plain i
  // Seven of the lines leave an entry. The comment, the blank line, the line without a separator,
  // the one without a key and the one with only quotes leave none, and the second tg_chat replaces
  // the first. A colon separates as well as an equals sign.
  confEntries f = loadConf();
  EXPECT_EQ(f["target"], "example.invalid");
  EXPECT_EQ(f["tg_token"], "123:abc:def") << "only the first separator cuts";
  EXPECT_EQ(f["site"], "  quoted site ") << "quotes go, white space inside them stays";
  // Asked with count, because indexing a map with a missing key would add it and upset the size
  // checked below.
  EXPECT_EQ(f.count("home_name"), 0u) << "a value of only quotes is empty and not stored";
  EXPECT_EQ(f["update_url"], "x # not a comment");
  EXPECT_EQ(f["tg_chat"], "second");
  EXPECT_EQ(f["no_as\xC3\xB1"], "1");
  EXPECT_EQ(f["duration"], "7s");
  EXPECT_EQ(f.size(), 7u);
}

TEST_F(Settings, WorkingDirectoryFileWinsOverExecutableFolder) {
  // A failed write stops the test here, as the checks below would otherwise blame the merging of
  // the two files.
  ASSERT_EQ(platform::writeFile(exeConf, "site=exe\nduration=1m\n"), "");
  writeConf("site=cwd\n");
  auto r = buildConfig();
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.config.Site, "cwd");
  EXPECT_EQ(r.config.Duration, std::chrono::minutes(1)) << "the executable-folder file is read too";
  set("ZELK_SITE", "env");
  EXPECT_EQ(buildConfig().config.Site, "env");
}

TEST_F(Settings, HostileFilesAreReadWithoutHarm) {
  std::string garbage;
  // 7919 is odd, so every run of 256 bytes holds each byte value once, NUL, CR and LF included.
  // The content is the same in each run, and the largest product, 99999 * 7919 = 791,892,081,
  // still fits an int.
  for (int i = 0; i < 100000; i++) garbage += static_cast<char>((i * 7919) % 256);
  writeConf(garbage);
  EXPECT_EQ(buildConfig().error, "");

  writeConf("\xEF\xBB\xBFsite=bom\nduration=2m\n");
  auto bom = buildConfig();
  EXPECT_EQ(bom.config.Site, "") << "the mark stays part of the first key";
  EXPECT_EQ(bom.config.Duration, std::chrono::minutes(2));

  // A value of 1,048,576 characters has to come back whole, and the line after it must still be
  // read.
  writeConf("site=" + std::string(1 << 20, 'x') + "\r\nduration=3m\r\n");
  auto longLine = buildConfig();
  EXPECT_EQ(longLine.config.Site.size(), size_t(1) << 20);
  EXPECT_EQ(longLine.config.Duration, std::chrono::minutes(3)) << "CR LF lines work";

  // The explicit length carries the text past the NUL inside it, where a plain C string would end.
  // The 22 bytes are 21 characters and the literal's own closing NUL, which forms a last line
  // without a separator.
  writeConf(std::string("site=a\0b\nduration=4m\n", 22));
  auto nul = buildConfig();
  EXPECT_EQ(nul.config.Site, std::string("a\0b", 3));
  EXPECT_EQ(nul.config.Duration, std::chrono::minutes(4));
}

// With no environment value and no file, everything here comes from the built-in values. The name
// and the counts are written out, so a change to the built-in lists has to be matched here.
TEST_F(Settings, DefaultsAndFallbacks) {
  auto r = buildConfig();
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.config.Targets.size(), 1u);
  EXPECT_EQ(r.config.Targets[0], buildDefaults::target);
  EXPECT_EQ(r.config.Duration, std::chrono::minutes(5));
  EXPECT_FALSE(r.config.NoASN);
  EXPECT_EQ(r.identity.homeName, "Velqor");
  EXPECT_EQ(r.identity.homeNets.size(), 7u);
  EXPECT_EQ(r.identity.specialIPs.size(), 3u);
  EXPECT_EQ(r.identity.cgnatNets.size(), 1u);

  set("ZELK_HOME_NAME", "");
  set("ZELK_TARGET", "");
  EXPECT_EQ(buildConfig().config.Targets[0], buildDefaults::target) << "empty falls through to the default";
}

// buildConfig puts its own prefix before the message from the duration parser, so the text appears
// twice, with a tab written as \t both times. Zero and negative durations pass: -5m gives -300 s.
TEST_F(Settings, DurationSetting) {
  struct {
    const char* text;
    const char* error;
    int64_t seconds;
  } cases[] = {
      {"90s", "", 90},
      {"0", "", 0},
      {"-5m", "", -300},
      {"90", "bad duration \"90\": missing unit in duration \"90\"", 0},
      {"5 m", "bad duration \"5 m\": unknown unit \" m\" in duration \"5 m\"", 0},
      {"\t", "bad duration \"\\t\": invalid duration \"\\t\"", 0},
  };
  for (const auto& c : cases) {
    set("ZELK_DURATION", c.text);
    auto r = buildConfig();
    EXPECT_EQ(r.error, c.error) << c.text;
    if (*c.error == 0) {
      EXPECT_EQ(r.config.Duration, std::chrono::seconds(c.seconds)) << c.text;
    } else {
      // A bad duration ends buildConfig early and leaves the targets and lists empty, so a caller
      // has to look at error before using the rest.
      EXPECT_TRUE(r.config.Targets.empty());
      EXPECT_TRUE(r.identity.homeNets.empty()) << "nothing after the duration runs";
    }
  }
}

// White space around the value is ignored but letter case counts, so " 6 " is taken and "Both" is
// refused. The choice in a refused row is not compared.
TEST_F(Settings, FamilySetting) {
  struct {
    const char* text;
    const char* error;
    addressChoice choice;
  } cases[] = {
      {"", "", addressChoice::preferV4},
      {"4", "", addressChoice::v4Only},
      {" 6 ", "", addressChoice::v6Only},
      {"both", "", addressChoice::both},
      {"ipv6", "bad family \"ipv6\": 4, 6, both or nothing", addressChoice::preferV4},
      {"46", "bad family \"46\": 4, 6, both or nothing", addressChoice::preferV4},
      {"Both", "bad family \"Both\": 4, 6, both or nothing", addressChoice::preferV4},
  };
  for (const auto& c : cases) {
    set("ZELK_FAMILY", c.text);
    auto r = buildConfig();
    EXPECT_EQ(r.error, c.error) << c.text;
    if (*c.error == 0) {
      EXPECT_EQ(r.config.Family, c.choice) << c.text;
    }
  }
  // The loop leaves ZELK_FAMILY at "Both", which would win over the file and fail; emptying it
  // lets the file's value through.
  writeConf("family = 6\n");
  set("ZELK_FAMILY", "");
  EXPECT_EQ(buildConfig().config.Family, addressChoice::v6Only) << "the file key";
}

// Only a whole known word counts, in any letter case and with white space around it. Anything
// else, such as "yess" or "2", means false and raises no error.
TEST_F(Settings, TruthyTable) {
  for (const char* t : {"1", "y", "on", "yes", "true", " Yes ", "TRUE", "On"}) EXPECT_TRUE(truthy(t)) << t;
  for (const char* f : {"", "0", "no", "false", "2", "yess", "t", "enabled"}) EXPECT_FALSE(truthy(f)) << f;
  set("ZELK_NO_ASN", "Yes");
  EXPECT_TRUE(buildConfig().config.NoASN);
  set("ZELK_NO_ASN", "0");
  EXPECT_FALSE(buildConfig().config.NoASN);
}

TEST_F(Settings, ListsAndUrl) {
  set("ZELK_UPDATE_URL", "https://u.example/tools///");
  set("ZELK_HOME_PREFIXES", " 203.0.113.0/24 , bogus, ,2001:db8::/32,10.0.0.0/33");
  set("ZELK_HOME_ASNS", "as64500, AS64500,AS, AS 64501,64502");
  set("ZELK_SPECIAL_IPS",
      "=x, 192.0.2.1=, host.example=Bad, 192.0.2.2=A=B, 192.0.2.3 = First, 192.0.2.3=Second, ::1=Six, "
      "2001:DB8:0::0010=Ten");
  set("ZELK_CGNAT", "10.0.0.0/8");
  set("ZELK_HOME_NAME", "Home Net");
  auto r = buildConfig();
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.config.UpdateURL, "https://u.example/tools");
  // A list that is set replaces the built-in one instead of adding to it. Of the five entries, the
  // word, the blank and the /33, too long for IPv4, are dropped without an error.
  const auto& id = r.identity;
  EXPECT_EQ(id.homeNets.size(), 2u);
  // The AS prefix goes in either letter case, which makes the first two entries one, and a bare AS
  // leaves nothing to store. Trimming comes before the prefix is cut, so the space inside "AS
  // 64501" stays.
  EXPECT_EQ(id.homeASNs, (std::set<std::string>{"64500", " 64501", "64502"}));
  EXPECT_EQ(id.specialIPs, (std::map<ipAddr, std::string>{{testsupport::ip("192.0.2.2"), "A=B"},
                                                           {testsupport::ip("192.0.2.3"), "Second"},
                                                           {testsupport::ip("::1"), "Six"},
                                                           {testsupport::ip("2001:db8::10"), "Ten"}}))
      << "an IPv6 address written in any form";
  EXPECT_EQ(id.cgnatNets.size(), 1u);
  EXPECT_EQ(id.homeName, "Home Net");
}

// A value of only commas and spaces is not empty, so it does not fall through to the default
// target as an empty one does; it ends in an error.
TEST_F(Settings, TargetsSetting) {
  set("ZELK_TARGET", " , ,, ");
  auto r = buildConfig();
  EXPECT_EQ(r.error, "no valid targets");
  set("ZELK_TARGET", " 192.0.2.7 , 198.51.100.1");
  r = buildConfig();
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.config.Targets.size(), 2u);
  EXPECT_EQ(r.config.Targets, (std::vector<std::string>{"192.0.2.7", "198.51.100.1"}));
}

TEST_F(Settings, EnvironmentNamesFollowTheSystemsRules) {
  // Windows matches environment names without regard to case; Linux does not.
  set("zelk_site", "lower-case name");
#ifdef _WIN32
  EXPECT_EQ(resolve({}, "ZELK_SITE", "site", "", "fb"), "lower-case name");
#else
  EXPECT_EQ(resolve({}, "ZELK_SITE", "site", "", "fb"), "fb");
#endif
}

TEST_F(Settings, CollectorURLIsHTTPSOrPlainHTTPToThisComputer) {
  struct {
    const char* url;
    const char* problem;
  } cases[] = {
      {"", ""},
      {"https://collect.example.net/v1/reports", ""},
      {"HTTPS://collect.example.net/v1/reports", ""},
      {"http://127.0.0.1:8480/v1/reports", ""},
      {"http://127.8.9.10/v1/reports", ""},
      {"http://[::1]:8480/v1/reports", ""},
      {"http://localhost:8480/v1/reports", ""},
      {"http://collect.example.net/v1/reports", "plain HTTP only to this computer"},
      {"http://192.0.2.1:8480/v1/reports", "plain HTTP only to this computer"},
      {"http://127.0.0.1@collect.example.net/v1/reports", "plain HTTP only to this computer"},
      // Userinfo that looks like this computer and its port: the request would go to the host after "@".
      {"http://127.0.0.1:1@192.0.2.99/", "plain HTTP only to this computer"},
      {"http://[::1]:1@192.0.2.99/", "plain HTTP only to this computer"},
      {"http://localhost.example.net/v1/reports", "plain HTTP only to this computer"},
      {"http://[::1]evil.example/v1/reports", "plain HTTP only to this computer"},
      {"http://[::1/v1/reports", "plain HTTP only to this computer"},
      {"ftp://collect.example.net/", "not an HTTPS URL"},
      {"https://", "not an HTTPS URL"},
  };
  // An empty answer means the URL can be used, or that none is set. For the plain HTTP rows it is
  // the real host that decides, not how the text begins.
  for (const auto& c : cases) EXPECT_EQ(collectURLProblem(c.url), c.problem) << c.url;
  set("ZELK_COLLECT_URL", "http://collect.example.net/v1/reports");
  EXPECT_EQ(buildConfig().error,
            "bad collect URL \"http://collect.example.net/v1/reports\": plain HTTP only to this computer");
  set("ZELK_COLLECT_URL", "");
  // The variable was emptied just before, so these values come from the file; the enrolment key is
  // then set in the environment to show that it wins there too.
  writeConf("collect_url = https://collect.example.net/v1/reports\ncollect_token = t0k\nreporter = Support PC 7\n"
            "enroll_key = k3y\n");
  const Config cfg = buildConfig().config;
  EXPECT_EQ(cfg.CollectURL, "https://collect.example.net/v1/reports");
  EXPECT_EQ(cfg.CollectToken, "t0k");
  EXPECT_EQ(cfg.Reporter, "Support PC 7");
  EXPECT_EQ(cfg.EnrollKey, "k3y");
  set("ZELK_ENROLL_KEY", "env-k3y");
  EXPECT_EQ(buildConfig().config.EnrollKey, "env-k3y");
}

TEST_F(Settings, StateFolderIsTheUsersOwnElseTheWorkingDirectoryOfAPortableSetup) {
#ifdef _WIN32
  set("LOCALAPPDATA", "C:\\Users\\desk\\AppData\\Local");
  const std::string want = "C:\\Users\\desk\\AppData\\Local\\Velqor";
#else
  set("XDG_STATE_HOME", "/home/desk/.state");
  const std::string want = "/home/desk/.state/velqor";
#endif
  stateFolder s = programStateFolder();
  EXPECT_EQ(s.path, want);
  EXPECT_TRUE(s.own);
  EXPECT_EQ(s.error, "");
  // A settings file beside the executable is the installation's, not a portable setup.
  ASSERT_EQ(platform::writeFile(exeConf, "site=exe\n"), "");
  // Only a settings file in the working directory switches to the portable folder, so the order
  // matters: the file beside the executable is tried alone first, while the working directory is
  // still empty.
  EXPECT_EQ(programStateFolder().path, want);
  writeConf("site=here\n");
  s = programStateFolder();
  EXPECT_EQ(s.path, ".");
  EXPECT_FALSE(s.own) << "the folder the user chose is used as it is";
}
