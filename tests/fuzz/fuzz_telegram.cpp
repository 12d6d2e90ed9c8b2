// The messages as Telegram receives them, built from hostile hop names: whatever the names, every
// message sent is at most 4096 bytes, valid UTF-8, ends outside any entity and keeps its <pre> and
// <b> blocks balanced, so Telegram never refuses one over its HTML; and no character that breaks a
// line or turns it around (a separator, a direction mark, any other format character) survives.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "report/telegram.h"
#include "report/texts.h"

namespace {

// Bytes 0x01-0x0C of the input stand for characters a fuzzer would rarely put together by itself.
constexpr const char* kHostile[] = {"\u2028", "\u2029", "\u200e", "\u200f", "\u061c", "\u202e",
                                    "\u2066", "\ufeff", "\u200b", "\u200d", "\u00ad", "\U000e0041"};

std::string withHostile(std::string_view in) {
  std::string out;
  for (char c : in) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 1 && b <= std::size(kHostile))
      out += kHostile[b - 1];
    else
      out += c;
  }
  return out;
}

// Only the line feeds of the messages' own layout are hidden characters.
bool nothingHidden(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < s.size(); k++) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp != '\n' && text::isHidden(cp)) return false;
    i += n;
  }
  return true;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                   ? 1
               : (c >= 0xC2 && c <= 0xDF) ? 2
               : (c >= 0xE0 && c <= 0xEF) ? 3
               : (c >= 0xF0 && c <= 0xF4) ? 4
                                          : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

// Every "&" starts one of the entities the escaper writes, and tags open and close in order.
bool sound(const std::string& m) {
  if (m.size() > 4096) return false;
  std::vector<std::string> open;
  for (size_t i = 0; i < m.size(); i++) {
    if (m[i] == '&') {
      std::string_view rest(m.data() + i, m.size() - i);
      if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;")) return false;
    } else if (m[i] == '<') {
      size_t end = m.find('>', i);
      if (end == std::string::npos) return false;
      std::string tag = m.substr(i + 1, end - i - 1);
      if (tag == "pre" || tag == "b") {
        open.push_back(tag);
      } else if (tag == "/pre" || tag == "/b") {
        if (open.empty() || open.back() != tag.substr(1)) return false;
        open.pop_back();
      } else {
        return false;
      }
      i = end;
    }
  }
  return open.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string hostile = withHostile(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string_view input(hostile);
  // Pieces split at zero bytes name the hops, cleaned as the DNS parser cleans them; the input is
  // repeated so a small one still fills a long table.
  std::vector<std::string> names;
  for (size_t at = 0; at <= input.size();) {
    size_t end = std::min(input.find('\0', at), input.size());
    names.push_back(text::printable(input.substr(at, end - at)));
    at = end + 1;
  }
  analysisResult result;
  for (int i = 0; i < 30; i++) {
    rowData r;
    r.nr = i + 1;
    r.addr = ipaddr::v4(192, 0, 2, static_cast<uint8_t>(i + 1));
    r.owner = names[static_cast<size_t>(i) % names.size()];
    r.sent = 100;
    r.recv = 100 - i;
    r.loss = i;
    r.hasR = true;
    result.hops.push_back(r);
  }
  result.targetSpec = names[0];
  result.verdict = {verdictKind::transit};
  result.detail = names.back();
  std::vector<std::string> messages =
      buildMessages(result, names[0], wallTime{}, {}, names.size() > 1 ? names[1] : "");
  messages.push_back("<pre>" + esc(text::printable(input)) + "</pre>");
  messages.push_back("<b>Heading</b>\n" + esc(text::printable(input)));
  for (const auto& m : messages) {
    std::string sent = telegramText(m);
    if (!sound(sent) || !validUtf8(sent) || !nothingHidden(sent)) __builtin_trap();
  }
  return 0;
}
