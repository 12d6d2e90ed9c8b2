/*
 * Checks the path of a message to Telegram: cutting the text to size, encoding the form, posting
 * it, and turning a failure into an error string. The text tests work on plain strings; the
 * sending tests post to a local stub and then read back what it recorded. Those records are
 * shared, so a test clears them before it counts requests. An empty string from sendTelegram means
 * success.
 */
#include "report/telegram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/http.h"
#include "support/stub_client.h"

namespace {

const std::string kToken = "4242:fake-token-for-loopback-tests";
const std::string kChat = "-1001234567890";
const std::string kDash = "\u2014";
// 15 bytes: the line feed, three for the ellipsis and 11 for the word in parentheses. Hence 3970 +
// 15 = 3985.
const std::string kTail = "\n\u2026(truncated)";

// A text of n bytes: filler with an em dash whose first byte sits at dashAt (none when dashAt < 0).
std::string textOf(size_t n, long dashAt = -1) {
  // The dash overwrites three filler bytes, so the length stays n as long as dashAt + 3 does not
  // exceed n.
  std::string s(n, 'a');
  if (dashAt >= 0) s.replace(static_cast<size_t>(dashAt), kDash.size(), kDash);
  return s;
}

// Positions are bytes. A dash at 3968 fills 3968 to 3970, so a cut at 3970 would leave two of its
// three bytes; one at 3967 ends just before the cut.
TEST(TelegramText, LengthCut) {
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"4000 bytes are sent whole", textOf(4000), textOf(4000)},
      {"4001 bytes keep 3970 plus the tail (3985)", textOf(4001), textOf(3970) + kTail},
      {"the cut falls inside an em dash: it goes before the dash", textOf(4001, 3968), textOf(3968) + kTail},
      {"a dash ending exactly at 3970 is kept", textOf(4001, 3967), textOf(3970, 3967) + kTail},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(telegramText(c.in), c.want) << c.name;
  EXPECT_EQ(telegramText(textOf(4001)).size(), 3985u);
}

// The 3970 bytes cover the kept text with its opening tags; closing tags and the tail come on top.
// The nested case keeps 3 + 1 + 5 + 3961 = 3970 bytes, then adds 10 for the closing tags and 15
// for the tail, 3995 in all and still within 4000.
TEST(TelegramText, CutKeepsTheHtmlWhole) {
  std::string amps;
  while (amps.size() < 4100) amps += "&amp;";
  // "<pre>" is 5 bytes and every "&amp;" 5 more: 3970 bytes end one byte into an entity.
  std::string table = "<pre>" + amps.substr(0, 3964) + "x" + amps.substr(0, 100) + "</pre>";
  // The closing tag starts at byte 5 + 3962 = 3967, so a cut at 3970 would leave "</p" behind.
  std::string longRow = "<pre>" + std::string(3962, 'r') + "</pre>" + std::string(100, 'z');
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"inside an entity: the cut goes before it and the open <pre> is closed", table,
       "<pre>" + amps.substr(0, 3960) + "</pre>" + kTail},
      {"inside a closing tag: the tag goes and is written whole", longRow,
       "<pre>" + std::string(3962, 'r') + "</pre>" + kTail},
      {"an open <b> is closed too", "<b>" + std::string(4000, 'b'), "<b>" + std::string(3967, 'b') + "</b>" + kTail},
      {"closed tags before the cut need nothing", "<b>x</b>" + std::string(4000, 'c'),
       "<b>x</b>" + std::string(3962, 'c') + kTail},
      {"a cut inside nested tags closes each, the innermost first", "<b>x<pre>" + std::string(4000, 'p'),
       "<b>x<pre>" + std::string(3961, 'p') + "</pre></b>" + kTail},
      {"a nested pair closed before the cut leaves only the outer open", "<pre><b>y</b>" + std::string(4000, 'q'),
       "<pre><b>y</b>" + std::string(3957, 'q') + "</pre>" + kTail},
  };
  for (const auto& c : cases) EXPECT_EQ(telegramText(c.in), c.want) << c.name;
}

// The two encodings differ on a space: "+" in a form, "%20" in a path. A literal plus must
// therefore become %2B in the form, or it would be read back as a space. The colon stays as it is
// in a path, which a bot token relies on.
TEST(FormEncode, KeysInOrderAndEscapes) {
  EXPECT_EQ(platform::formEncode({{"text", "a b+c&d=e/\u2014~._-"}, {"chat_id", "-100"}, {"empty", ""}}),
            "chat_id=-100&empty=&text=a+b%2Bc%26d%3De%2F%E2%80%94~._-");
  EXPECT_EQ(platform::pathEscape("12:ab/c d?#"), "12:ab%2Fc%20d%3F%23");
}

TEST(SendTelegram, PostsTheFourFields) {
  NEED_STUB(s);
  struct {
    const char* name;
    std::string message;
    std::string sent;
  } cases[] = {
      {"HTML with characters that need escaping", "<b>Hop 3</b> &amp; loss 100% + \u201cmore\u201d\n\u2026",
       "<b>Hop 3</b> &amp; loss 100% + \u201cmore\u201d\n\u2026"},
      {"empty text still carries all four fields", "", ""},
      {"4001 bytes arrive as 3985", textOf(4001), textOf(3970) + kTail},
      {"cut before an em dash", textOf(4001, 3969), textOf(3969) + kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the posts of the previous case, so that exactly one is expected below.
    stub::clearPosts(s);
    EXPECT_EQ(sendTelegram(kToken, kChat, c.message, s.url("")), "");
    auto got = stub::posts(s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/bot" + kToken + "/sendMessage");
    EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
    std::map<std::string, std::string> want = {
        {"chat_id", kChat}, {"disable_web_page_preview", "true"}, {"parse_mode", "HTML"}, {"text", c.sent}};
    // Compares the decoded fields as a whole, so an extra field fails as well as a missing one.
    // The text arrives with its tags and entities unchanged: escaping is the caller's task.
    EXPECT_EQ(got[0].fields, want);
    EXPECT_EQ(got[0].fields["text"].size(), c.sent.size());
    // Keys in alphabetical order on the wire.
    EXPECT_EQ(
        got[0].body.rfind(
            "chat_id=" + platform::queryEscape(kChat) + "&disable_web_page_preview=true&parse_mode=HTML&text=", 0),
        0u)
        << got[0].body;
  }
}

TEST(SendTelegram, RefusalGivesStatusAndTrimmedBody) {
  NEED_STUB(s);
  stub::clearPosts(s);
  // The stub's refusal echoes the request path, token included; the returned text must not carry it.
  std::string err = sendTelegram(kToken, kChat, "hello", s.url("/~status=400"));
  // The body follows the status, with the token in the echoed path replaced by "<token>".
  EXPECT_EQ(err,
            "telegram HTTP 400: {\"ok\":false,\"error_code\":400,\"description\":\"Bad Request: stub refusal of "
            "/~status=400/bot<token>/sendMessage\"}");
  EXPECT_EQ(stub::posts(s).size(), 1u);
}

TEST(SendTelegram, RedirectIsNotFollowed) {
  NEED_STUB(s);
  stub::clearPosts(s);
  std::string err = sendTelegram(kToken, kChat, "hello", s.url("/~redirect"));
  // The redirect comes back as an error with an empty body, and the single post shows that the
  // message was not sent on to another place.
  EXPECT_EQ(err, "telegram HTTP 302: ");
  EXPECT_EQ(stub::posts(s).size(), 1u);
}

TEST(SendTelegram, TransportFailuresAreReturnedAtOnceWithoutRetry) {
  NEED_STUB(s);
  struct {
    const char* name;
    std::string base;
    std::string want;  // empty: any failure text
  } cases[] = {
      {"refused", "http://127.0.0.1:" + s.closedPort, "connect 127.0.0.1:" + s.closedPort + ": connection refused"},
      {"dropped without an answer", s.url("/~drop"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub::clearPosts(s);
    auto start = std::chrono::steady_clock::now();
    std::string err = sendTelegram(kToken, kChat, "hello", c.base);
    // The bound is generous for a slow machine but catches a send that waits for a long timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(err.empty());
    if (!c.want.empty()) {
      EXPECT_EQ(err, c.want);
    }
    EXPECT_EQ(err.find(kToken), std::string::npos) << err;
    // The dropped request reached the stub once; the refused one never could.
    EXPECT_EQ(stub::posts(s).size(), c.want.empty() ? 1u : 0u);
  }
}

// Each token is looked for both raw and path-escaped, because an error may quote the URL, where
// the odd token reads "42:odd%20token%2Fwith%3Fchars%23" and a search for the raw form alone would
// miss it.
TEST(SendTelegram, TokenNeverInAnError) {
  NEED_STUB(s);
  // A token that needs escaping in a path, and URLs that fail in different ways.
  const std::string odd = "42:odd token/with?chars#";
  std::vector<std::string> bases = {s.url("/~status=401"), s.url("/~drop"), "http://127.0.0.1:" + s.closedPort,
                                    "notaurl"};
  for (const auto& token : {kToken, odd}) {
    for (const auto& base : bases) {
      std::string err = sendTelegram(token, kChat, "x", base);
      EXPECT_FALSE(err.empty()) << base;
      EXPECT_EQ(err.find(token), std::string::npos) << err;
      EXPECT_EQ(err.find(platform::pathEscape(token)), std::string::npos) << err;
    }
  }
}

}  // namespace
