// A run whose hops are named by a hostile IP-to-ASN server: names made of "&", with line feeds,
// markup and direction marks. All four messages must still reach the Telegram stand-in, which
// refuses HTML that Telegram would refuse, as Telegram does.
#include <gtest/gtest.h>

#include "base/task.h"
#include "build_defaults.h"
#include "config/targets.h"
#include "ownership/asn.h"
#include "ownership/owners.h"
#include "report/run_report.h"
#include "report/telegram.h"
#include "report/texts.h"
#include "support/scripted_path.h"
#include "support/stub_client.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

const std::string kToken = "4242:fake-token-for-loopback-tests";

// Hops 192.0.2.101 up to the destination at TTL 25; from hop 6 on, every third probe is lost.
std::string hopAddress(int ttl) {
  return "192.0.2." + std::to_string(100 + ttl);
}

txtAnswer hostileDns(const std::string& name) {
  if (name.find(buildDefaults::asnOriginZone) != std::string::npos)
    return {{"64499 | 192.0.2.0/24 | US | arin | 2020-01-01"}, ""};
  return {{"64499 | US | arin | 2020-01-01 | " + std::string(64, '&') +
           "\nHop 99 <b>FAKE</b> 0.0 \xe2\x80\xae<pre>evil</pre>&amp;, US"},
          ""};
}

}  // namespace

TEST(HostileNames, AllFourMessagesAreDelivered) {
  NEED_STUB(s);
  stub::clearPosts(s);
  auto book = testsupport::makeBook("", "", "", "100.64.0.0/10", "Velqor");
  // Labels come from the hostile server and are ready at once.
  ownerLabels owners(
      book, [](const ipAddr& a) { return asnLookupWith(a, hostileDns); },
      [](std::function<void()> task) { task(); });

  testsupport::scriptedPath path;
  path.hop = [](int ttl, int64_t nth) {
    if (ttl >= 6 && nth % 3 == 2) return testsupport::scriptedReply{};
    return testsupport::scriptedReply{ttl >= 25 ? echoKind::echoReply : echoKind::timeExceeded,
                                      hopAddress(std::min(ttl, 25)), 10u + ttl};
  };
  runServices svc = testsupport::scriptedServices(path);
  svc.labelOwners = [&](std::vector<rowData>& rows, bool noASN) { owners.labelOwners(rows, noASN); };
  reportServices report = testsupport::scriptedReport(path);
  report.enrich = [](std::vector<rowData>& hops, bool noASN) {
    asnCacheMap cache;
    enrichWith(hops, cache, noASN, [](const ipAddr& a) { return asnLookupWith(a, hostileDns); });
  };
  std::vector<std::string> results;
  report.send = [&](const std::string& token, const std::string& chat, const std::string& message) {
    results.push_back(sendTelegram(token, chat, message, s.url("")));
    return results.back();
  };
  handOverToReport(svc, book, report, {kToken, "-100123", "", "", ""});
  testsupport::recorder rec;
  runDiagnostic(rec.callbacks(), {hopAddress(25), addressChoice::preferV4, 60s, false}, svc);

  EXPECT_EQ(results, std::vector<std::string>(4, ""));
  auto posts = stub::posts(s);
  ASSERT_EQ(posts.size(), 4u);
  for (const auto& p : posts) {
    EXPECT_EQ(p.refused, "") << p.fields.at("text").substr(0, 200);
    EXPECT_EQ(p.fields.at("text").find("\nHop 99"), std::string::npos) << "a line feed from DNS started a row";
    EXPECT_EQ(p.fields.at("text").find("\xe2\x80\xae"), std::string::npos);
  }
  // The table was too long for one message: it was cut, and its block closed.
  const std::string& table = posts[1].fields.at("text");
  EXPECT_TRUE(table.ends_with("</pre>\n\u2026(truncated)")) << table.substr(table.size() - 100);
  EXPECT_GT(table.size(), 3900u);
}
