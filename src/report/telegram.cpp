#include "report/telegram.h"

#include <map>

#include "base/text.h"
#include "platform/http.h"

namespace {

// A refusal's body says why (Telegram answers with a small JSON object); a runaway body is not read
// past 1 MiB, and a read failure keeps what arrived.
constexpr size_t kErrorBodyLimit = 1 << 20;

// The token is the bot's password and travels in the request path: it is taken out of every text
// this module returns, in the raw and the escaped form, whatever produced the text.
std::string scrub(std::string s, const std::string& token) {
  if (token.empty()) return s;
  s = text::replaceAll(s, token, "<token>");
  std::string escaped = platform::pathEscape(token);
  if (escaped != token) s = text::replaceAll(s, escaped, "<token>");
  return s;
}

}  // namespace

std::string telegramText(const std::string& message) {
  if (message.size() <= kTelegramMaxBytes) return message;
  return text::cutBytes(message, kTelegramKeepBytes) + "\n\u2026(truncated)";
}

std::string sendTelegram(const std::string& token, const std::string& chat, const std::string& message,
                         const std::string& apiBase) {
  platform::httpRequest req;
  req.method = "POST";
  req.url = apiBase + "/bot" + platform::pathEscape(token) + "/sendMessage";
  req.contentType = "application/x-www-form-urlencoded";
  req.bodyLimit = kErrorBodyLimit;
  req.followRedirects = false;  // one request per message, and the form goes to no other host
  req.body = platform::formEncode({{"chat_id", chat},
                                   {"disable_web_page_preview", "true"},
                                   {"parse_mode", "HTML"},
                                   {"text", telegramText(message)}});
  platform::httpOpenResult open = platform::httpOpen(req, std::chrono::steady_clock::now() + kTelegramLimit);
  if (!open.response) return scrub(open.error.message, token);
  platform::httpResponse& resp = *open.response;
  if (resp.status() == 200) return {};  // the response closes the body unread
  std::string body;
  platform::netError ignored;  // a failed read keeps what arrived
  platform::readRest(resp, body, ignored);
  resp.close();
  return scrub("telegram HTTP " + std::to_string(resp.status()) + ": " + text::trim(body), token);
}
