// The enrollment handler as a function of the request's values, on a real store: what the HTTP suite
// cannot reach over loopback (IPv6 clients, a database that is gone) and the body's rules.
#include "collect/enroll.h"

#include <gtest/gtest.h>

#include "collect/credentials.h"
#include "collect/store_fixture.h"

using collecttest::storeTest;

namespace {

// Midnight UTC on 15 December 2026, in Unix seconds. The enroll calls here all pass this same
// instant, so no limiter drains between two of them.
constexpr int64_t kNow = 1797292800;
// The key as a client sends it. The store is given tokenHash(kKey); the clear text goes into the
// Authorization header and is then searched for in answers and in the log, where it must not turn
// up.
constexpr char kKey[] = "5a17e0c4b1f24c0e8a1d9b3c7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f";

// Compares names exactly, case included, and returns the first match. An absent header and one
// with an empty value both come back as an empty string.
std::string headerOf(const plainAnswer& a, const std::string& name) {
  for (const auto& [n, v] : a.headers)
    if (n == name) return v;
  return {};
}

}  // namespace

using enrollTest = storeTest;

TEST_P(enrollTest, TheBodyAndTheKey) {
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", tokenHash(kKey), kNow), "");
  // A limiter built with 0 never refuses. With a real limit the thirteen cases, which share one
  // address, could end in 429 and hide the status under test.
  enrollContext ctx{*store_, rateLimiter(0), rateLimiter(0)};
  const std::string bearer = std::string("Bearer ") + kKey;
  struct {
    const char* name;
    std::string authorization, body;
    int status;
  } cases[] = {
      {"everything", bearer, R"({"program": "velqor-diag", "version": "1.7.3", "reporter": "desk"})", 201},
      {"nothing", bearer, "{}", 201},
      {"more than it knows", bearer, R"({"program": "velqor-diag", "os": {"name": "Windows"}})", 201},
      {"a reporter of 255 bytes", bearer, R"({"reporter": ")" + std::string(255, 'r') + R"("})", 201},
      {"a reporter of 256 bytes", bearer, R"({"reporter": ")" + std::string(256, 'r') + R"("})", 400},
      {"a version that is a number", bearer, R"({"version": 1.7})", 400},
      {"a reporter that is null", bearer, R"({"reporter": null})", 400},
      {"an empty body", bearer, "", 400},
      {"an array", bearer, "[]", 400},
      {"text after the object", bearer, "{} {}", 400},
      {"over 8 KiB", bearer, R"({"x": ")" + std::string(kMaxEnrollBytes, 'x') + R"("})", 413},
      {"Basic", "Basic ZGVzazo1YTE3", "{}", 401},
      {"another key", "Bearer " + std::string(64, '0'), "{}", 401},
  };
  for (const auto& c : cases) {
    const plainAnswer a = enroll(ctx, c.authorization, c.body, "203.0.113.9", kNow);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_EQ(a.body.find(kKey), std::string::npos) << c.name;
    // The two booleans must match: a 401 has to carry the challenge, and another status must not.
    EXPECT_EQ(headerOf(a, "WWW-Authenticate").empty(), c.status != 401) << c.name;
  }
}

TEST_P(enrollTest, AnIPv6ClientIsLimitedByIts48AndAMappedOneAsIPv4) {
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", tokenHash(kKey), kNow), "");
  // The first limiter counts by client address, the second by key. With the key unlimited, a 429
  // below can come from the address alone.
  enrollContext ctx{*store_, rateLimiter(2), rateLimiter(0)};
  auto status = [&](const char* address) {
    return enroll(ctx, std::string("Bearer ") + kKey, "{}", address, kNow).status;
  };
  EXPECT_EQ(status("2001:db8:1:2::10"), 201);
  EXPECT_EQ(status("2001:db8:1:2:aaaa::99"), 201);
  EXPECT_EQ(status("2001:db8:1:2:ffff::1"), 429) << "the same /64";
  // A home connection has a /56 or a /48: another /64 of it is the same client.
  EXPECT_EQ(status("2001:db8:1:3::10"), 429) << "the next /64";
  // This address and 2001:db8:1:2::10 share their first 48 bits, 2001:0db8:0001, and so one count.
  // The next one differs in the third group and starts afresh.
  EXPECT_EQ(status("2001:db8:1:ff00::1"), 429) << "another /56 of the same /48";
  EXPECT_EQ(status("2001:db8:2::10"), 201) << "the next /48";
  EXPECT_EQ(status("203.0.113.9"), 201);
  EXPECT_EQ(status("::ffff:203.0.113.9"), 201);
  EXPECT_EQ(status("203.0.113.9"), 429) << "a mapped address is its IPv4 one";
  EXPECT_EQ(status("203.0.113.10"), 201) << "IPv4 is limited per address, not per /24";
}

TEST_P(enrollTest, AnEnrollmentTheDatabaseRefusedIsNotCounted) {
  ASSERT_EQ(store_->addCredential(credentialKind::enrollKey, "desk-app", tokenHash(kKey), kNow), "");
  // One enrollment per address and one per key: a refused attempt that stayed counted would turn a
  // later 503 into a 429.
  enrollContext ctx{*store_, rateLimiter(1), rateLimiter(1)};
  auto status = [&](const char* address) {
    return enroll(ctx, std::string("Bearer ") + kKey, "{}", address, kNow).status;
  };
  // The key is found, but the token cannot be stored: as when the database goes away between the two.
  std::string error;
  // A session beside the store's own, so the table can vanish while ctx goes on using store_.
  auto raw = collecttest::rawSession(db_, error);
  ASSERT_TRUE(raw) << error;
  ASSERT_EQ(raw->run("ALTER TABLE reporter_tokens RENAME TO reporter_tokens_away").error, "");
  EXPECT_EQ(status("203.0.113.9"), 503);
  EXPECT_EQ(status("198.51.100.7"), 503) << "the key was not counted";
  EXPECT_EQ(status("203.0.113.9"), 503) << "the address was not counted";
  ASSERT_EQ(raw->run("ALTER TABLE reporter_tokens_away RENAME TO reporter_tokens").error, "");
  // With the table back, this takes the one place that both limiters still had free. The next call
  // comes from another address, so its 429 is the key's limit.
  EXPECT_EQ(status("203.0.113.9"), 201);
  EXPECT_EQ(status("198.51.100.7"), 429);
}

INSTANTIATE_TEST_SUITE_P(Backends, enrollTest, ::testing::Values("sqlite", "postgres"), collecttest::backendName);

TEST(Enroll, ADatabaseThatIsGoneAnswers503WithRetryAfter) {
  // The session factory fails whenever it is called, so this needs no database and no run per
  // backend. Its error text has to reach the answer's log.
  reportStore gone(
      [](std::string& error) -> std::unique_ptr<sqlSession> {
        error = "connection refused";
        return nullptr;
      },
      1);
  enrollContext ctx{gone, rateLimiter(10), rateLimiter(10)};
  const plainAnswer a = enroll(ctx, std::string("Bearer ") + kKey, "{}", "203.0.113.9", kNow);
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(headerOf(a, "Retry-After"), "30");
  EXPECT_NE(a.log.find("connection refused"), std::string::npos);
  EXPECT_EQ(a.log.find(kKey), std::string::npos);
}
