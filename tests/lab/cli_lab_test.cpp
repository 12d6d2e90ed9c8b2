// The command's own logic with the system's parts on the lab path (tests/lab/run.sh runs it in the
// client namespace beside the HTTP stub): real probes, real AS lookups, real HTTP.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "app/cli_run.h"
#include "app/run_wiring.h"
#include "base/ipaddr.h"
#include "base/text.h"
#include "platform/env.h"
#include "platform/icmp.h"
#include "platform/local_time.h"
#include "report/telegram.h"
#include "report/texts.h"
#include "support/stub_client.h"

namespace {

// A command run: what it printed, its status, and what its report layer kept.
struct labCommand {
  // Passed both to the app context and to runCommand, so a test sets its fields before calling
  // run().
  Config stored;
  std::string out, err;
  // Filled by the wrapper run() puts around svc.report; stays empty when no sweep gets as far as a
  // report, which the tests check before they use back().
  std::vector<rowData> finalRows;
  std::string assessment;
  std::string telegramBase;  // when set, Telegram is this stand-in

  int run(const std::vector<std::string>& args) {
    // ctx lives until runCommand returns, which lets the services callback below hold it by
    // reference.
    appContext ctx{configResult{stored, {}, ""}};
    commandParts parts;
    parts.services = [&](const reportDelivery& delivery, assessmentSink keep,
                         std::function<void(const std::string&)> failed,
                         std::function<void(const std::string&)> document) {
      runServices svc = systemRunServices(ctx, delivery, {}, {});
      // Builds the assessment once, at once, and hands on a callback that returns the kept copy,
      // so the text the command receives and the text the test compares are the same string.
      reportServices report = systemReportServices(
          [this, keep](const std::function<std::string()>& build) {
            assessment = build();
            keep([this] { return assessment; });
          },
          std::move(failed));
      if (!telegramBase.empty())
        report.send = [base = telegramBase](const std::string& token, const std::string& chat, const std::string& m) {
          return sendTelegram(token, chat, m, base);
        };
      report.documentMade = std::move(document);
      handOverToReport(svc, ctx.addresses, report, delivery);
      // The old svc.report is copied into the closure before the assignment replaces it, so the
      // call goes on to the real report instead of into itself. This must follow handOverToReport,
      // which works on svc, and the rows are saved before the report runs.
      svc.report = [report = svc.report, this](const sweepOutcome& run) {
        finalRows = run.analysis.hops;
        report(run);
      };
      return svc;
    };
    parts.localTime = [](std::chrono::system_clock::time_point t) { return platform::localTimeOf(t); };
    commandIO io;
    io.out = [this](std::string_view s) { out += s; };
    io.err = [this](std::string_view s) { err += s; };
    // The tests compare the output with tables joined by a bare line feed and split the errors at
    // it, so the line end is fixed on every platform.
    io.lineEnd = "\n";
    io.interrupted = [] { return false; };
    return runCommand(parseCliArgs(args), stored, parts, io);
  }
};

std::string destination(const char* hopsVariable = "ZELK_LAB_HOPS") {
  auto hops = text::split(platform::getEnv(hopsVariable).value_or(""), ',');
  return hops.size() > 1 ? hops.back() : "";
}

}  // namespace

TEST(LabCommand, TextIsTheHopTableABlankLineAndTheAssessment) {
  const std::string dest = destination();
  if (dest.empty()) GTEST_SKIP() << "run by tests/lab/run.sh inside the lab's client namespace";
  labCommand c;
  c.stored.Duration = std::chrono::seconds(6);
  const int status = c.run({dest});
  // Either verdict on the path will do; what matters is that the run finished and was not refused.
  EXPECT_TRUE(status == kExitHealthy || status == kExitProblem) << status << " " << c.err;
  ASSERT_FALSE(c.finalRows.empty());
  ASSERT_FALSE(c.assessment.empty());
  // The kept assessment has CRLF line ends while the command prints bare line feeds, so they are
  // converted before the exact comparison.
  EXPECT_EQ(c.out, rowsTable(c.finalRows) + "\n" + text::replaceAll(c.assessment, "\r\n", "\n"));
  EXPECT_EQ(testsupport::shown(c.finalRows.back().addr), dest);
}

TEST(LabCommand, OverIPv6TheTableWidensAndStillEqualsTheReportLayers) {
  const std::string dest = destination("ZELK_LAB_HOPS6");
  if (dest.empty()) GTEST_SKIP() << "run by tests/lab/run.sh inside the lab's client namespace";
  labCommand c;
  c.stored.Duration = std::chrono::seconds(8);  // every hop answers some probe, the longest address too
  const int status = c.run({"-6", "--no-asn", dest});
  // Asked after the run, so that on a system without such a prober the command's own refusal is
  // still checked before the test skips.
  if (!openSystemProber(*ipaddr::parse(dest)).prober) {
    // Wine has no Icmp6CreateFile: the command says so in one line.
    EXPECT_EQ(status, kExitBadInput);
    EXPECT_TRUE(text::startsWith(c.err, "velqor-diag: cannot send ICMP probes")) << c.err;
    GTEST_SKIP() << "no ICMPv6 prober on this system: " << c.err;
  }
  EXPECT_TRUE(status == kExitHealthy || status == kExitProblem) << status << " " << c.err;
  ASSERT_FALSE(c.finalRows.empty());
  EXPECT_EQ(c.out, rowsTable(c.finalRows) + "\n" + text::replaceAll(c.assessment, "\r\n", "\n"));
  EXPECT_EQ(testsupport::shown(c.finalRows.back().addr), dest);
  // The address has 17 characters; "Hostname" and the ten spaces after it make 18, the address and
  // one space.
  EXPECT_TRUE(text::startsWith(c.out, " Nr Hostname          Owner")) << "the column fits 2001:db8:113:5::1";
}

TEST(LabCommand, RefusedDeliveriesGiveOneLineEachAndExitThree) {
  const std::string dest = destination();
  if (dest.empty()) GTEST_SKIP() << "run by tests/lab/run.sh inside the lab's client namespace";
  NEED_STUB(s);
  labCommand c;
  c.stored.Duration = std::chrono::seconds(4);
  c.stored.TGToken = "4242:lab-token-for-the-stand-in";
  c.stored.TGChat = "-100";
  c.telegramBase = s.url("/~status=403");  // the stand-in refuses every message
  EXPECT_EQ(c.run({"--send", "--no-asn", dest}), kExitNotDelivered);
  const auto lines = text::split(c.err, '\n');
  ASSERT_EQ(lines.size(), 5u) << c.err;  // four lines, each ending in a line feed
  for (size_t i = 0; i < 4; i++) {
    EXPECT_TRUE(text::startsWith(lines[i], "velqor-diag: --send: telegram HTTP 403")) << lines[i];
    EXPECT_FALSE(text::contains(lines[i], c.stored.TGToken)) << "the token never shows";
  }
  // A failed delivery must not cost the user the result: the table and assessment are still
  // printed whole.
  EXPECT_EQ(c.out, rowsTable(c.finalRows) + "\n" + text::replaceAll(c.assessment, "\r\n", "\n"));
}
