/*
 * Checks the command line from argument parsing to printed text and exit status, with scripted
 * replies and a fake clock in place of the network and real time. A test sets up a commandRun,
 * changes its path, stored settings or interruption, then calls run(), which parses the arguments
 * and hands them to runCommand along with services built on the scripted path. The output
 * callbacks append to strings, and the report wrappers keep the final hop rows, so a test can
 * compare the printed text with what the report layer received. Changes must be made before run(),
 * and since the captured text is not cleared between calls, each scenario takes a fresh object.
 */
#include <gtest/gtest.h>

#include "app/cli_args.h"
#include "app/cli_run.h"
#include "base/text.h"
#include "report/run_json.h"
#include "report/texts.h"
#include "support/scripted_path.h"
#include "support/test_support.h"

using namespace std::chrono;
using testsupport::scriptedPath;

namespace {

// Parses each argument list on its own and compares the resulting options. The family rows show
// that the last address option wins: "-6 -4" gives v4Only, and "-46 -6" gives v6Only.
TEST(CliArgs, Table) {
  struct row {
    std::vector<std::string> args;
    std::string host, error;
    int64_t durationS = -1;  // -1: none given
    bool noASN = false, json = false, send = false;
    std::optional<addressChoice> family = std::nullopt;  // none: the setting's
  };
  const row rows[] = {
      {{"192.0.2.1"}, "192.0.2.1", ""},
      {{"--duration", "90s", "--no-asn", "--json", "--send", "example.net"}, "example.net", "", 90, true, true, true},
      {{"--duration=1h30m", "192.0.2.1"}, "192.0.2.1", "", 5400},
      {{"192.0.2.1", "--json"}, "192.0.2.1", "", -1, false, true},  // options may follow the host
      {{"--", "-odd-name"}, "-odd-name", ""},
      {{"-4", "h"}, "h", "", -1, false, false, false, addressChoice::v4Only},
      {{"h", "-6"}, "h", "", -1, false, false, false, addressChoice::v6Only},
      {{"-6", "-4", "h"}, "h", "", -1, false, false, false, addressChoice::v4Only},  // the last one given
      {{"-46", "h"}, "h", "", -1, false, false, false, addressChoice::both},
      {{"-46", "-6", "h"}, "h", "", -1, false, false, false, addressChoice::v6Only},
      {{}, "", "no host given"},
      {{"--duration"}, "", "--duration needs a value, such as 5m"},
      // The words of a bad duration setting.
      {{"--duration", "5x", "h"}, "", "bad duration \"5x\": unknown unit \"x\" in duration \"5x\""},
      {{"--fast", "h"}, "", "unknown option \"--fast\""},
      {{"a", "b"}, "a", "one host only, got \"a\" and \"b\""},
      {{"  "}, "", "the host is empty"},
  };
  for (const auto& r : rows) {
    std::string name;
    // The arguments are quoted in the failure label so that a row like the one holding just two
    // spaces can still be recognised.
    for (const auto& a : r.args) name += text::quote(a) + " ";
    cliOptions o = parseCliArgs(r.args);
    EXPECT_EQ(o.error, r.error) << name;
    // For a refused command line the message is all that counts. The host "a" in the two-host row
    // is therefore never compared.
    if (!r.error.empty()) continue;
    EXPECT_EQ(o.host, r.host) << name;
    // The -1 sentinel means the optional must be empty, while zero or more means it must hold a
    // value. This keeps "not given" distinct from any given duration.
    EXPECT_EQ(o.duration.has_value(), r.durationS >= 0) << name;
    if (o.duration) {
      // Compared in whole seconds: 1h30m is 3600 + 1800 = 5400.
      EXPECT_EQ(duration_cast<seconds>(*o.duration).count(), r.durationS) << name;
    }
    EXPECT_EQ(o.noASN, r.noASN) << name;
    EXPECT_EQ(o.json, r.json) << name;
    EXPECT_EQ(o.send, r.send) << name;
    EXPECT_EQ(o.family, r.family) << name;
  }
}

// A command run against a scripted path with a fake clock: what it printed and how it ended.
struct commandRun {
  scriptedPath path;
  Config stored;
  commandParts parts;
  commandIO io;
  std::string out, err;
  std::vector<rowData> finalRows;  // as the report layer got them
  verdictKey verdict{verdictKind::healthy};
  // These four values reach the JSON as id, program, version and reporter, in that order, and the
  // JSON test spells them out literally.
  reportEnvelope envelope{"0b7e5a8c-1f2d-4e3a-9b6c-7d8e9f0a1b2c", "velqor-diag", "1.0", "test-host"};
  // Called through the lambda in io at each check, so a test may replace it after construction.
  // The default never interrupts.
  std::function<bool()> interrupted = [] { return false; };

  // The callbacks stored here capture this, so a copied or moved commandRun would still write into
  // the original object. Keep each one where it was built.
  commandRun() {
    path.hop = testsupport::simplePath(3, "192.0.2.9");
    // The length of a run when no --duration is given. Other tests rely on it: the clock must end
    // at 10000 ms and the status line reads "9s / 10s".
    stored.Duration = seconds(10);
    stored.NoASN = true;
    // Sending needs both the token and the chat. Tests of the unconfigured case clear one of the
    // two and leave the other set.
    stored.TGToken = "123:secret";
    stored.TGChat = "42";
    io.out = [this](std::string_view s) { out += s; };
    io.err = [this](std::string_view s) { err += s; };
    io.lineEnd = "\n";
    io.interrupted = [this] { return interrupted(); };
  }

  // Installs the service factory and the fixed local time, then runs the command to its end and
  // returns its exit status. The fields are read when the callbacks fire, so whatever the test set
  // beforehand takes effect.
  int run(const std::vector<std::string>& args) {
    parts.services = [this](const reportDelivery& delivery, assessmentSink keep,
                            std::function<void(const std::string&)> failed,
                            std::function<void(const std::string&)> document) {
      runServices svc = testsupport::scriptedServices(path, delivery, std::move(keep), std::move(failed));
      // The previous report function is moved into the new closure before svc.report is replaced.
      // A wrapper that called svc.report through a reference would end up calling itself. The
      // document goes out after the inner report has returned.
      svc.report = [report = std::move(svc.report), document = std::move(document), this](const sweepOutcome& run) {
        report(run);
        // The last number of the wall time is the offset from UTC in minutes: -210 is 3 hours 30
        // minutes behind, which the JSON shows as "-03:30".
        document(runJson(run.analysis, wallTime{2026, 12, 15, 14, 3, 7, -210}, run.elapsed(), envelope));
      };
      // A second wrapper around the first, so on each report the rows are stored, then the
      // scripted report runs, then the JSON document is handed over. A later report overwrites the
      // rows, leaving those of the last one.
      svc.report = [report = svc.report, this](const sweepOutcome& run) {
        finalRows = run.analysis.hops;
        report(run);
      };
      // The verdict comes from the test and not from the scripted replies, so the exit status can
      // be checked separately from the assessment rules. The detail is what appears as "ISP —
      // scripted".
      svc.analyse = [this](analysisResult& a, bool) {
        a.verdict = verdict;
        a.detail = "scripted";
      };
      return svc;
    };
    // Ignores the time point it is given and returns one fixed moment, so texts containing the
    // local time are the same on every machine.
    parts.localTime = [](system_clock::time_point) { return wallTime{2026, 12, 15, 14, 3, 7, -210}; };
    return runCommand(parseCliArgs(args), stored, parts, io);
  }
};

// What the text output must be: the rows table as the report layer builds it for the final rows, a
// blank line, and the assessment the report layer stored, with the given line ends.
std::string tableThenAssessment(const commandRun& c, std::string_view lineEnd) {
  // The stored assessment is first brought to bare "\n". Without that step, replacing "\n" by
  // "\r\n" would turn an existing "\r\n" into "\r\r\n".
  const std::string lf = rowsTable(c.finalRows) + "\n" + text::replaceAll(c.path.assessment, "\r\n", "\n");
  return text::replaceAll(lf, "\n", lineEnd);
}

TEST(Command, PrintsTheHopTableAndTheWindowsAssessmentWithThisSystemsLineEndsAndExitsByVerdict) {
  for (const verdictKind verdict : {verdictKind::healthy, verdictKind::isp}) {
    commandRun c;
    c.verdict = {verdict};
    // The scripted replies are the same in both passes, so a differing exit status can come only
    // from the verdict.
    EXPECT_EQ(c.run({"192.0.2.9"}), verdict == verdictKind::healthy ? kExitHealthy : kExitProblem);
    ASSERT_FALSE(c.path.assessment.empty());
    ASSERT_EQ(c.finalRows.size(), 3u);
    EXPECT_EQ(c.out, tableThenAssessment(c, "\n"));
    // The expected text above is built with the same rowsTable the report layer uses, so a change
    // there would alter both sides alike. These literal pieces pin the header, a row and the
    // heading independently.
    EXPECT_TRUE(text::startsWith(c.out, " Nr Hostname         Owner / Network ")) << c.out;
    EXPECT_TRUE(text::contains(c.out, "\n  3 192.0.2.9   ")) << c.out;
    EXPECT_TRUE(text::contains(c.out, "\n\nVELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n")) << c.out;
    EXPECT_TRUE(text::contains(c.out, verdictText(c.verdict) + " — scripted"));
    EXPECT_EQ(c.err, "");
    EXPECT_TRUE(c.path.sent.empty()) << "nothing is posted without --send";
    EXPECT_EQ(c.path.nowMs(), 10000) << "the whole duration";
  }
  commandRun crlf;
  crlf.io.lineEnd = "\r\n";
  crlf.run({"192.0.2.9"});
  EXPECT_EQ(crlf.out, tableThenAssessment(crlf, "\r\n"));
  // The first "\n" must be the second half of the first "\r\n", so no bare one comes before it. If
  // there were no line end at all, npos + 1 wraps to 0 and the comparison still fails.
  EXPECT_EQ(crlf.out.find('\n'), crlf.out.find("\r\n") + 1);
}

TEST(Command, JsonNamesEveryHopAndTheVerdict) {
  commandRun c;
  c.verdict = {verdictKind::isp};
  // Hop 2 loses every fifth probe.
  c.path.hop = [](int ttl, int64_t nth) {
    // An empty reply stands for a lost probe. Of 20 consecutive probe numbers four are multiples
    // of 5, hence 16 received and 20.0% loss for hop 2 below.
    if (ttl == 2 && nth % 5 == 0) return testsupport::scriptedReply{};
    return testsupport::simplePath(3, "192.0.2.9")(ttl, nth);
  };
  // The exit status follows from the ISP verdict set above, not from the loss at hop 2. One probe
  // per hop and second makes 20 sent in 20 s.
  EXPECT_EQ(c.run({"--json", "--duration", "20s", "192.0.2.9"}), kExitProblem);
  const std::string& j = c.out;
  EXPECT_TRUE(text::startsWith(j,
                               "{\n  \"id\": \"0b7e5a8c-1f2d-4e3a-9b6c-7d8e9f0a1b2c\",\n  \"program\": \"velqor-diag\",\n"
                               "  \"version\": \"1.0\",\n  \"reporter\": \"test-host\",\n"
                               "  \"target\": \"192.0.2.9\",\n  \"addresses\": [\"192.0.2.9\"],\n"
                               "  \"start\": \"2026-12-15T14:03:07-03:30\",\n  \"duration\": \"20s\",\n"))
      << j;
  EXPECT_TRUE(text::contains(j,
                             "{\"hop\": 1, \"address\": \"10.0.1.1\", \"name\": null, \"owner\": \"\", \"asn\": null, \"sent\": 20, "
                             "\"received\": 20, \"loss\": 0.0, \"best\": 10.000, \"average\": 10.000"))
      << j;
  EXPECT_TRUE(text::contains(j,
                             "{\"hop\": 2, \"address\": \"10.0.2.1\", \"name\": null, \"owner\": \"\", \"asn\": null, \"sent\": 20, "
                             "\"received\": 16, \"loss\": 20.0,"))
      << j;
  EXPECT_TRUE(text::contains(j, "{\"hop\": 3, \"address\": \"192.0.2.9\""));
  EXPECT_TRUE(
      text::contains(j, "\"verdict\": {\"key\": \"ISP\", \"detail\": \"scripted\", \"text\": \"ISP — scripted\"}"));
  // Hop 3, the target, answers every probe, so the loss quality stays GOOD although the
  // explanation on the next line names hop 2.
  EXPECT_TRUE(text::contains(j, "\"quality\": {\"loss\": \"GOOD\", \"latency\": \"GOOD\", \"jitter\": \"GOOD\""));
  EXPECT_TRUE(text::contains(j, "\"lossExplanation\": \"Hop 2 (10.0.2.1 — ?): 20.0%"));
  // The document ends with a string value, the closing brace on its own line and a single newline
  // after it.
  EXPECT_EQ(j.substr(j.size() - 4), "\"\n}\n");
}

TEST(Command, SendPostsTheMessagesOnlyWhenAsked) {
  commandRun c;
  c.run({"--send", "192.0.2.9"});
  EXPECT_EQ(c.path.sent.size(), 4u);
  commandRun unconfigured;
  // Only the token is missing here; the chat from the constructor remains, and that is already
  // enough for nothing to be sent.
  unconfigured.stored.TGToken.clear();
  unconfigured.run({"--send", "192.0.2.9"});
  EXPECT_TRUE(unconfigured.path.sent.empty());
  EXPECT_TRUE(text::contains(unconfigured.err, "no Telegram bot and chat are configured")) << unconfigured.err;
}

TEST(Command, CtrlCEndsTheSweepsAndStillReports) {
  commandRun c;
  // Interrupts once seven probes have gone out, when there are results to report. The clock check
  // below shows that the run stopped within seconds instead of using its five minutes.
  c.interrupted = [&c] { return c.path.probes.size() >= 7; };
  EXPECT_EQ(c.run({"--duration", "5m", "192.0.2.9"}), kExitHealthy);
  EXPECT_LT(c.path.nowMs(), 5000);
  EXPECT_TRUE(text::contains(c.out, "\n\nVELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n")) << c.out;
}

TEST(Command, FailuresExitTwoWithOneLine) {
  commandRun noIcmp;
  // Makes the probe socket's creation fail with this text, which must come back inside the single
  // error line.
  noIcmp.path.createFailure = "open the ping group range";
  EXPECT_EQ(noIcmp.run({"192.0.2.9"}), kExitBadInput);
  EXPECT_EQ(noIcmp.err, "velqor-diag: cannot send ICMP probes: open the ping group range\n");
  EXPECT_EQ(noIcmp.out, "");

  commandRun unknown;
  EXPECT_EQ(unknown.run({"no-such-host.invalid"}), kExitBadInput);
  EXPECT_EQ(unknown.err, "velqor-diag: could not resolve \"no-such-host.invalid\"\n");
  // The name is resolved before any probe is sent, so a failed lookup leaves the path untouched.
  EXPECT_TRUE(unknown.path.probes.empty());
}

TEST(Command, StatusLineOnlyOnATerminalAndGoneBeforeTheResult) {
  commandRun pipe;
  pipe.run({"192.0.2.9"});
  EXPECT_FALSE(text::contains(pipe.out, "\r"));

  commandRun tty;
  tty.io.terminal = true;
  tty.run({"192.0.2.9"});
  const size_t result = tty.out.find(" Nr Hostname");
  // Must stop the test here: with npos, the later substr(result) would throw.
  ASSERT_NE(result, std::string::npos);
  const std::string status = tty.out.substr(0, result);
  // With one probe a second starting at 0 s, hop 1 has had its tenth probe when the display reads
  // 9 s.
  EXPECT_TRUE(text::contains(status, "\r9s / 10s   hop 1: 10 sent   worst: hop 1 10.0.1.1 0.0% loss, avg 10 ms"))
      << text::quote(status);
  EXPECT_TRUE(text::contains(status, "\rAnalyzing…")) << text::quote(status);
  // Cleared: the last thing before the result returns to the start of an empty line.
  EXPECT_EQ(status.back(), '\r');
  // Once the status line is gone, a terminal gets exactly the text a pipe gets.
  EXPECT_EQ(tty.out.substr(result), tableThenAssessment(tty, "\n"));
}

// Covers the command lines answered without measuring, each with both line ends. Help and version
// go to standard output, a bad option to standard error, and the other stream must stay empty.
TEST(Command, HelpVersionAndLinesThatCannotRun) {
  struct {
    std::vector<std::string> args;
    int status;
    bool toOut;       // the text goes to standard output, else standard error
    std::string has;  // a part of the text
  } cases[] = {
      {{"-h"}, kExitHealthy, true, "usage: velqor-diag [-4 | -6 | -46] [-n] [--duration 5m] [--no-asn] [--names] [--json] [--send] HOST\n"},
      {{"--help"}, kExitHealthy, true, "  --version     the program's name and version\n"},
      {{"--help"}, kExitHealthy, true, "ZELK_DURATION (duration)"},
      {{"--help"}, kExitHealthy, true,
       "  ZELK_COLLECT_URL (collect_url), ZELK_COLLECT_TOKEN (collect_token), ZELK_ENROLL_KEY (enroll_key),\n"
       "  ZELK_REPORTER (reporter)\n"},
      {{"--help"}, kExitHealthy, true, "zelk-monitor.conf"},
      {{"--help"}, kExitHealthy, true, "  3    diagnosed, but the report was not delivered (--send, or the collector)\n"},
      {{"--help"}, kExitHealthy, true, "  130  interrupted before the first probe was answered or lost\n"},
      {{"--version"}, kExitHealthy, true, "velqor-diag " + testsupport::kVersion + "\n"},
      {{"--version", "192.0.2.1"}, kExitHealthy, true, "velqor-diag " + testsupport::kVersion + "\n"},
      {{"--fast"}, kExitBadInput, false, "velqor-diag: unknown option \"--fast\"\nusage: "},
  };
  for (const auto& c : cases) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      std::string out, err;
      commandIO io;
      io.out = [&](std::string_view s) { out += s; };
      io.err = [&](std::string_view s) { err += s; };
      io.lineEnd = lineEnd;
      EXPECT_EQ(answerWithoutRun(parseCliArgs(c.args), io), c.status) << c.args[0];
      const std::string& text = c.toOut ? out : err;
      // Only standard output is expected with the configured line end; the error text keeps "\n"
      // in both passes.
      EXPECT_TRUE(text::contains(text, c.toOut ? text::replaceAll(c.has, "\n", lineEnd) : c.has)) << text;
      EXPECT_EQ((c.toOut ? err : out), "");
      if (c.toOut) {
        // Removes every "\r\n" and looks for a "\n" left over. With "\r\n" configured none may
        // remain: "a\r\nb\n" would become "ab\n" and fail. With "\n" nothing is removed, so both
        // searches find the same position.
        EXPECT_EQ(text::replaceAll(text, "\r\n", "").find('\n'), lineEnd == "\n" ? text.find('\n') : std::string::npos)
            << "every line ends in " << text::quote(lineEnd);
      }
    }
  }
  // An empty optional tells the caller that the arguments ask for a real run, as opposed to an
  // exit status already settled.
  EXPECT_EQ(answerWithoutRun(parseCliArgs({"192.0.2.1"}), commandIO{}), std::nullopt) << "a run";
}

TEST(Command, HonestExitStatuses) {
  {
    SCOPED_TRACE("a duration of zero or less");
    for (const std::string d : {"0s", "-5m"}) {
      commandRun c;
      EXPECT_EQ(c.run({"--duration", d, "192.0.2.9"}), kExitBadInput);
      // The message shows the parsed duration written out again, not the text typed: "-5m" comes
      // back as "-5m0s", while "0s" stays the same.
      EXPECT_EQ(c.err, "velqor-diag: bad duration \"" + std::string(d == "0s" ? "0s" : "-5m0s") +
                           "\": the duration must be above zero\n");
      EXPECT_EQ(c.out, "");
      EXPECT_TRUE(c.path.probes.empty());
    }
    commandRun fromTheSetting;
    // A duration from the stored settings has to pass the same check as one from the option.
    fromTheSetting.stored.Duration = seconds(0);
    EXPECT_EQ(fromTheSetting.run({"192.0.2.9"}), kExitBadInput);
  }
  {
    SCOPED_TRACE("Ctrl+C before the first probe came back");
    commandRun c;
    c.interrupted = [] { return true; };
    EXPECT_EQ(c.run({"--send", "192.0.2.9"}), kExitInterrupted);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "");
    EXPECT_TRUE(c.path.sent.empty()) << "nothing measured, nothing reported";
  }
  {
    SCOPED_TRACE("Ctrl+C while the first probe waits on a silent path: it was not lost, so no result");
    commandRun c;
    c.path.hop = [](int, int64_t) { return testsupport::scriptedReply{}; };
    c.interrupted = [&c] { return c.path.probes.size() >= 1; };
    EXPECT_EQ(c.run({"192.0.2.9"}), kExitInterrupted);
    EXPECT_EQ(c.out, "");
  }
  {
    SCOPED_TRACE("Ctrl+C after one probe: the result");
    commandRun c;
    // The same trigger as in the silent case above; only the path differs. Here the first probe is
    // answered, so there is something to report.
    c.interrupted = [&c] { return c.path.probes.size() >= 1; };
    EXPECT_EQ(c.run({"192.0.2.9"}), kExitHealthy);
    EXPECT_FALSE(c.out.empty());
  }
  {
    SCOPED_TRACE("--send refused: one line for each message, the result, and 3 whatever the verdict");
    commandRun c;
    c.path.refusal = "telegram HTTP 400: Bad Request: chat not found";
    // The verdict is healthy, so the failed delivery alone turns the status into
    // kExitNotDelivered.
    EXPECT_EQ(c.run({"--send", "192.0.2.9"}), kExitNotDelivered);
    std::string four;
    for (int i = 0; i < 4; i++) four += "velqor-diag: --send: telegram HTTP 400: Bad Request: chat not found\n";
    EXPECT_EQ(c.err, four);
    EXPECT_EQ(c.path.sent.size(), 4u) << "every message is still tried";
    EXPECT_EQ(c.out, tableThenAssessment(c, "\n"));
  }
  {
    SCOPED_TRACE("--send without a bot: one line, the result, and 3");
    commandRun c;
    // The counterpart of the earlier test without a token: here the chat is missing, and the
    // message is the same for both.
    c.stored.TGChat.clear();
    EXPECT_EQ(c.run({"--send", "192.0.2.9"}), kExitNotDelivered);
    EXPECT_EQ(c.err,
              "velqor-diag: --send: no Telegram bot and chat are configured (TG_TOKEN and TG_CHAT); nothing is sent\n");
    EXPECT_FALSE(c.out.empty());
  }
}

}  // namespace
