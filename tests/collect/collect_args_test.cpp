/*
 * Runs argument lists through parseCollectArgs and checks the options that come back: command,
 * database, listening address, name, limits, trusted proxies and flags. A bad command line is
 * reported as text in the error field, which the tests compare word for word, so rewording a
 * message means changing its row here too. An empty error means the other fields can be read.
 */
#include "collect/collect_args.h"

#include <gtest/gtest.h>

// Options may stand before or after the command words, and take their value as the next argument
// or after an equals sign. Brackets around an IPv6 address are dropped: "[::1]:8480" gives host
// ::1 and port 8480. Port 70000 is refused because ports end at 65535.
TEST(CollectArgs, TheCommandLine) {
  struct {
    std::vector<std::string> args;
    collectCommand command;
    std::string db, host, name, error;
    // Rows that expect an error hold serve, empty strings and 0 in the other fields as fillers;
    // the loop never compares those. Rows without one spell out the defaults they leave untouched,
    // such as reports.db and port 8480.
    int port;
  } cases[] = {
      {{}, collectCommand::serve, "reports.db", "127.0.0.1", "", "", 8480},
      {{"--db", "x.db", "--listen", "0.0.0.0:9000"}, collectCommand::serve, "x.db", "0.0.0.0", "", "", 9000},
      {{"--db=postgresql:///v", "--listen=[::1]:8480"}, collectCommand::serve, "postgresql:///v", "::1", "", "", 8480},
      {{"--db", "x.db", "token", "add", "desk-app"},
       collectCommand::tokenAdd,
       "x.db",
       "127.0.0.1",
       "desk-app",
       "",
       8480},
      {{"viewer", "remove", "support", "--db", "y.db"},
       collectCommand::viewerRemove,
       "y.db",
       "127.0.0.1",
       "support",
       "",
       8480},
      {{"token", "list"}, collectCommand::tokenList, "reports.db", "127.0.0.1", "", "", 8480},
      {{"--listen", "8480"},
       collectCommand::serve,
       "",
       "",
       "",
       "--listen wants ADDR:PORT, such as 127.0.0.1:8480, not \"8480\"",
       0},
      {{"--listen", "h:70000"},
       collectCommand::serve,
       "",
       "",
       "",
       "--listen wants ADDR:PORT, such as 127.0.0.1:8480, not \"h:70000\"",
       0},
      {{"--db"}, collectCommand::serve, "", "", "", "--db needs a value", 0},
      {{"--tls-cert", "c.pem"}, collectCommand::serve, "", "", "", "--tls-cert and --tls-key go together", 0},
      {{"token", "add"}, collectCommand::serve, "", "", "", "token add needs one NAME", 0},
      {{"viewer", "add", "a:b"},
       collectCommand::serve,
       "",
       "",
       "",
       "a NAME is 1 to 64 visible characters without a colon, not \"a:b\"",
       0},
      {{"viewer", "add", "tab\there"},
       collectCommand::serve,
       "",
       "",
       "",
       "a NAME is 1 to 64 visible characters without a colon, not \"tab\\there\"",
       0},
      {{"token", "grant", "x"},
       collectCommand::serve,
       "",
       "",
       "",
       "unknown token command \"grant\"; it is add, list or remove",
       0},
      {{"serve"},
       collectCommand::serve,
       "",
       "",
       "",
       "unknown command \"serve\"; the commands are token, viewer and enroll-key",
       0},
      {{"enroll-key", "add", "desk-app"},
       collectCommand::enrollKeyAdd,
       "reports.db",
       "127.0.0.1",
       "desk-app",
       "",
       8480},
      {{"enroll-key", "list", "--db", "z.db"}, collectCommand::enrollKeyList, "z.db", "127.0.0.1", "", "", 8480},
      {{"--reports-per-token", "many"},
       collectCommand::serve,
       "",
       "",
       "",
       "--reports-per-token wants a number per hour (0 for no limit), not \"many\"",
       0},
      {{"--enrolls-per-address=-1"},
       collectCommand::serve,
       "",
       "",
       "",
       "--enrolls-per-address wants a number per hour (0 for no limit), not \"-1\"",
       0},
      {{"--verbose"}, collectCommand::serve, "", "", "", "unknown option \"--verbose\"", 0},
      {{"--trust-proxy", "proxy.example"},
       collectCommand::serve,
       "",
       "",
       "",
       "--trust-proxy wants an IP address, such as 10.0.0.5, not \"proxy.example\"",
       0},
      {{"--trust-proxy", "10.0.0.0/8"},
       collectCommand::serve,
       "",
       "",
       "",
       "--trust-proxy wants an IP address, such as 10.0.0.5, not \"10.0.0.0/8\"",
       0},
      {{"--trust-proxy="}, collectCommand::serve, "", "", "", "--trust-proxy needs a value", 0},
  };
  for (const auto& c : cases) {
    const collectOptions o = parseCollectArgs(c.args);
    // The first row has no arguments, so args[0] may be read only after the check for an empty
    // list.
    const std::string line = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(o.error, c.error) << line;
    // The error is compared first for every row, so a good command line that is refused still
    // fails above; only the fields of an expected error are skipped.
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.command, c.command) << line;
    EXPECT_EQ(o.db, c.db) << line;
    EXPECT_EQ(o.host, c.host) << line;
    EXPECT_EQ(o.port, c.port) << line;
    EXPECT_EQ(o.name, c.name) << line;
  }
}

// The limits are counts per hour. Zero means no limit, so it has to arrive as 0 and not be taken
// for a missing value, which would bring back the default of 120.
TEST(CollectArgs, TheLimits) {
  const collectOptions defaults = parseCollectArgs({});
  EXPECT_EQ(defaults.limits.reportsPerToken, 120);
  EXPECT_EQ(defaults.limits.enrollsPerAddress, 10);
  EXPECT_EQ(defaults.limits.enrollsPerKey, 5000);
  const collectOptions set =
      parseCollectArgs({"--reports-per-token", "0", "--enrolls-per-address=3", "--enrolls-per-key", "20000"});
  EXPECT_EQ(set.error, "");
  EXPECT_EQ(set.limits.reportsPerToken, 0);
  EXPECT_EQ(set.limits.enrollsPerAddress, 3);
  EXPECT_EQ(set.limits.enrollsPerKey, 20000);
}

TEST(CollectArgs, TrustedProxiesAreRepeated) {
  const collectOptions o = parseCollectArgs({"--trust-proxy", "10.0.0.5", "--trust-proxy=2001:db8::7"});
  // The size must be certain before the two elements are read by index, hence ASSERT and not
  // EXPECT here.
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(o.trustedProxies.size(), 2u);
  // The order of the command line is kept, and both ways of writing the value add to the same
  // list.
  EXPECT_EQ(ipaddr::format(o.trustedProxies[0]), "10.0.0.5");
  EXPECT_EQ(ipaddr::format(o.trustedProxies[1]), "2001:db8::7");
  EXPECT_TRUE(parseCollectArgs({}).trustedProxies.empty());
}

// Names with a colon belong to enrolled tokens: they can be removed but not added by hand. The
// form is one KEY, one colon and 16 hexadecimal digits, so "desk-app:0123" fails for its four
// digits and "a:b:0123456789abcdef" for its second colon.
TEST(CollectArgs, EnrolledTokensAreListedAndRemovedByTheirNames) {
  struct {
    std::vector<std::string> args;
    collectCommand command;
    std::string name, error;
    // The defaults let most rows leave the flags out. A row that sets only tokens must still write
    // false for all first, since the values are filled in order.
    bool all = false, tokens = false;
  } cases[] = {
      {{"token", "list", "--all"}, collectCommand::tokenList, "", "", true},
      {{"token", "remove", "desk-app:0123456789abcdef"}, collectCommand::tokenRemove, "desk-app:0123456789abcdef", ""},
      {{"enroll-key", "remove", "desk-app", "--tokens"}, collectCommand::enrollKeyRemove, "desk-app", "", false, true},
      {{"token", "add", "desk-app:0123456789abcdef"},
       collectCommand::serve,
       "",
       "a NAME is 1 to 64 visible characters without a colon, not \"desk-app:0123456789abcdef\""},
      {{"token", "remove", "desk-app:0123"},
       collectCommand::serve,
       "",
       "an enrolled token's NAME is KEY:HASH, HASH 16 hexadecimal digits, not \"desk-app:0123\""},
      {{"token", "remove", "a:b:0123456789abcdef"},
       collectCommand::serve,
       "",
       "an enrolled token's NAME is KEY:HASH, HASH 16 hexadecimal digits, not \"a:b:0123456789abcdef\""},
      {{"viewer", "list", "--all"}, collectCommand::serve, "", "--all goes with token list"},
      {{"--all"}, collectCommand::serve, "", "--all goes with token list"},
      {{"token", "remove", "x", "--tokens"}, collectCommand::serve, "", "--tokens goes with enroll-key remove"},
  };
  for (const auto& c : cases) {
    const collectOptions o = parseCollectArgs(c.args);
    // Each row has at least one argument, but the row with "--all" alone has no second one to
    // print.
    const std::string line = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(o.error, c.error) << line;
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.command, c.command) << line;
    EXPECT_EQ(o.name, c.name) << line;
    // Both flags are compared in each accepted row, so one that was not given has to come back
    // false.
    EXPECT_EQ(o.all, c.all) << line;
    EXPECT_EQ(o.tokens, c.tokens) << line;
  }
}
