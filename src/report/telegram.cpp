#include "report/telegram.h"

#include <map>
#include <vector>

#include "base/text.h"
#include "platform/http.h"
#include "platform/http_multipart.h"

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
  // Telegram refuses a whole message over broken HTML, so the cut ends outside any tag and any
  // entity, and closes the tags still open there (a table's <pre>) before the marker.
  std::string kept = text::cutBytes(message, kTelegramKeepBytes);
  size_t lt = kept.rfind('<');
  if (lt != std::string::npos && kept.find('>', lt) == std::string::npos) kept.resize(lt);
  size_t amp = kept.rfind('&');
  if (amp != std::string::npos && kept.find(';', amp) == std::string::npos) kept.resize(amp);
  std::vector<std::string> open;
  for (size_t at = kept.find('<'); at != std::string::npos; at = kept.find('<', at + 1)) {
    size_t end = kept.find('>', at);
    bool closing = at + 1 < kept.size() && kept[at + 1] == '/';
    std::string name = kept.substr(at + (closing ? 2 : 1), end - at - (closing ? 2 : 1));
    name = name.substr(0, name.find(' '));  // <a href="..."> is named a
    if (!closing)
      open.push_back(name);
    else if (!open.empty() && open.back() == name)
      open.pop_back();
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) kept += "</" + *it + ">";
  return kept + "\n…(truncated)";
}

namespace {

// One POST to a Bot API method, never retried; the answer read as sendMessage's is.
std::string postToBot(const std::string& token, const std::string& method, const std::string& contentType,
                      std::string body, const std::string& apiBase) {
  platform::httpRequest req;
  req.method = "POST";
  req.url = apiBase + "/bot" + platform::pathEscape(token) + "/" + method;
  req.contentType = contentType;
  req.bodyLimit = kErrorBodyLimit;
  req.followRedirects = false;  // one request per message, and the form goes to no other host
  req.body = std::move(body);
  platform::httpOpenResult open = platform::httpOpen(req, std::chrono::steady_clock::now() + kTelegramLimit);
  if (!open.response) return scrub(open.error.message, token);
  platform::httpResponse& resp = *open.response;
  if (resp.status() == 200) return {};  // the response closes the body unread
  std::string answer;
  platform::netError ignored;  // a failed read keeps what arrived
  platform::readRest(resp, answer, ignored);
  resp.close();
  return scrub("telegram HTTP " + std::to_string(resp.status()) + ": " + text::trim(text::printable(answer)), token);
}

}  // namespace

std::string sendTelegram(const std::string& token, const std::string& chat, const std::string& message,
                         const std::string& apiBase) {
  return postToBot(token, "sendMessage", "application/x-www-form-urlencoded",
                   platform::formEncode({{"chat_id", chat},
                                         {"disable_web_page_preview", "true"},
                                         {"parse_mode", "HTML"},
                                         {"text", telegramText(message)}}),
                   apiBase);
}

std::string sendTelegramPhoto(const std::string& token, const std::string& chat, const std::string& caption,
                              const std::string& png, const std::string& apiBase) {
  platform::multipartBody form =
      platform::multipartEncode({{"chat_id", chat, "", ""},
                                 {"caption", text::cutBytes(caption, kTelegramCaptionBytes), "", ""},
                                 {"photo", png, "timeline.png", "image/png"}});
  return postToBot(token, "sendPhoto", form.contentType, std::move(form.body), apiBase);
}
