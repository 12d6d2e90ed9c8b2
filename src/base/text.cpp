/*
 * Reads text as UTF-8 through decode, which gives a code point and its length, or -1 with length 1
 * for a byte that fits no sequence. The loops over characters advance by that length, so broken
 * input cannot stall them. What varies is the treatment of a bad byte: the case mappings copy it,
 * quote escapes it, wellFormed and printable write U+FFFD, and the counts take it as one. Case,
 * hidden and width data come from included tables that are binary-searched and must be sorted.
 */
#include "base/text.h"

#include <algorithm>
#include <iterator>

#include <cstdint>

namespace text {
namespace {

// Decodes one UTF-8 sequence at pos; returns the code point or -1 for an invalid byte (len 1).
int32_t decode(std::string_view s, size_t pos, size_t* len) {
  // Plain char may be signed; without the cast a lead byte such as 0xC3 would be negative and pass
  // the ASCII test below.
  auto c = static_cast<unsigned char>(s[pos]);
  *len = 1;
  if (c < 0x80) return c;
  int need;
  int32_t cp;
  // 0xC0 and 0xC1 are left out because they could only start an overlong form of an ASCII
  // character.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
  } else {
    return -1;
  }
  // The remaining bytes include the lead, so they must outnumber need. With E2 82 at the end of
  // the text, 2 <= 2 rejects the sequence before the loop reads past the end.
  if (s.size() - pos <= static_cast<size_t>(need)) return -1;
  for (int i = 1; i <= need; i++) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return -1;
    // For E2 82 AC cp goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 would give 0), values above 0x10FFFF, and surrogates. len is
  // still 1 here, so the caller goes on at the very next byte.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  *len = need + 1;
  return cp;
}

// Expects a code point from 0 to 0x10FFFF and does not check it; 0xE9 becomes C3 A9.
void encode(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpaceRune(int32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Covers first, first + stride and so on up to last; each maps to itself plus offset. With first
// 0x100, stride 2 and offset 1, 0x102 becomes 0x103 while 0x103 stays as it is.
struct caseRun {
  int32_t first, last, offset, stride;
};

// This table and the next must be sorted by first and free of overlaps, as mapRune looks at one
// run only.
constexpr caseRun kUpperRuns[] = {
#include "upper_table.inc"
};
constexpr caseRun kLowerRuns[] = {
#include "lower_table.inc"
};

// A Unicode simple case mapping: one code point in, one out.
template <size_t N>
int32_t mapRune(const caseRun (&runs)[N], int32_t c) {
  // Finds the first run that starts after c, which makes the run before it the only one that can
  // hold c.
  const caseRun* r = std::upper_bound(std::begin(runs), std::end(runs), c,
                                      [](int32_t v, const caseRun& run) { return v < run.first; });
  if (r == std::begin(runs)) return c;
  --r;
  if (c > r->last || (c - r->first) % r->stride != 0) return c;
  return c + r->offset;
}

template <size_t N>
std::string mapText(const caseRun (&runs)[N], std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0, len = 0;
  while (pos < s.size()) {
    int32_t cp = decode(s, pos, &len);
    if (cp < 0)
      out.append(s.substr(pos, len));
    else
      encode(out, mapRune(runs, cp));
    pos += len;
  }
  return out;
}

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
  encode(out, static_cast<int32_t>(cp));
}

// pos must be below s.size(). len is set whatever the answer, so callers can step over a character
// that is not a space too.
bool isSpaceAt(std::string_view s, size_t pos, size_t* len) {
  int32_t cp = decode(s, pos, len);
  return cp >= 0 && isSpaceRune(cp);
}

// Scans forwards, because sequences are decoded from their lead byte. For "a b  " end stops at 3;
// for blank text it stays 0 and the result is empty.
std::string trimRight(std::string_view s) {
  size_t pos = 0, len = 0, end = 0;
  while (pos < s.size()) {
    bool space = isSpaceAt(s, pos, &len);
    pos += len;
    if (!space) end = pos;
  }
  return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) {
  size_t pos = 0, len = 0;
  while (pos < s.size() && isSpaceAt(s, pos, &len)) pos += len;
  return trimRight(s.substr(pos));
}

// n separators give n + 1 pieces, so "a," yields "a" and "", and an empty text yields one empty
// piece.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string> commaList(std::string_view s) {
  std::vector<std::string> out;
  for (const auto& piece : split(s, ',')) {
    std::string p = trim(piece);
    if (!p.empty()) out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> fields(std::string_view s) {
  std::vector<std::string> out;
  size_t pos = 0, len = 0;
  std::string cur;
  bool in = false;
  while (pos < s.size()) {
    if (isSpaceAt(s, pos, &len)) {
      if (in) out.push_back(std::move(cur));
      cur.clear();
      in = false;
    } else {
      cur.append(s.substr(pos, len));
      in = true;
    }
    pos += len;
  }
  if (in) out.push_back(std::move(cur));
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string unicodeUpper(std::string_view s) {
  return mapText(kUpperRuns, s);
}

std::string unicodeLower(std::string_view s) {
  return mapText(kLowerRuns, s);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(from, start);
    // An empty from matches at every start without moving it on, which would loop forever; the
    // text is returned unchanged instead.
    if (at == std::string_view::npos || from.empty()) break;
    out.append(s.substr(start, at - start));
    out.append(to);
    // Continues behind the match in s, so the inserted text is not searched again; crlf relies on
    // this, as its replacement contains a line feed.
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string crlf(std::string_view s) {
  return replaceAll(s, "\n", "\r\n");
}

std::string cutBytes(std::string_view s, size_t n) {
  if (s.size() <= n) return std::string(s);
  // Here s.size() > n, so s[cut] exists. For "aé" cut to 2 bytes, s[2] is the continuation byte
  // A9, cut drops to 1 and "a" remains.
  size_t cut = n;
  // A continuation byte at the cut means the cut falls inside a character: move back to its lead byte.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) cut--;
  return std::string(s.substr(0, cut));
}

size_t width(std::string_view s) {
  size_t n = 0, pos = 0, len = 0;
  while (pos < s.size()) {
    decode(s, pos, &len);
    pos += len;
    n++;
  }
  return n;
}

std::string padRight(std::string_view s, size_t w) {
  std::string out(s);
  for (size_t n = columns(s); n < w; n++) out += ' ';
  return out;
}

std::string padLeft(std::string_view s, size_t w) {
  size_t n = columns(s);
  // The test keeps w - n from wrapping around when the text is already wider; it is then returned
  // whole.
  std::string out(n < w ? w - n : 0, ' ');
  out.append(s);
  return out;
}

std::string quote(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t pos = 0, len = 0;
  while (pos < s.size()) {
    int32_t cp = decode(s, pos, &len);
    // Tested first: a bad byte has no code point, so its own value is written, 0xFF as \xff.
    if (cp < 0) {
      auto b = static_cast<unsigned char>(s[pos]);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
      switch (cp) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          out += "\\x";
          out += hex[cp >> 4];
          out += hex[cp & 15];
      }
    } else if ((cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
               (cp != 0x85 && cp != 0xA0 && isSpaceRune(cp)) || cp == 0x061C || cp == 0x180E ||
               (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0x2060 && cp <= 0x206F) || (cp >= 0x200B && cp <= 0x200F) ||
               cp >= 0xF0000) {
      // Characters Go does not print as themselves: \u or \U escapes.
      if (cp < 0x10000) {
        out += "\\u";
        for (int sh = 12; sh >= 0; sh -= 4) out += hex[(cp >> sh) & 15];
      } else {
        out += "\\U";
        for (int sh = 28; sh >= 0; sh -= 4) out += hex[(cp >> sh) & 15];
      }
    } else {
      out.append(s.substr(pos, len));
    }
    pos += len;
  }
  out += '"';
  return out;
}

std::string wellFormed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    size_t len;
    if (decode(s, pos, &len) < 0)
      encode(out, 0xFFFD);
    else
      out.append(s.substr(pos, len));
    pos += len;
  }
  return out;
}

namespace {
struct codeRange {
  uint32_t first, last;
};
constexpr codeRange kHiddenRanges[] = {
#include "hidden_table.inc"
};

struct widthRange {
  uint32_t first, last, columns;
};
constexpr widthRange kWidthRanges[] = {
#include "width_table.inc"
};

// The range of a sorted table that holds cp, or null.
template <typename R, size_t N>
const R* rangeOf(const R (&table)[N], uint32_t cp) {
  const R* r = std::upper_bound(std::begin(table), std::end(table), cp,
                                [](uint32_t v, const R& range) { return v < range.first; });
  // The test against begin comes first, since r - 1 does not exist when cp lies before the whole
  // table.
  return r != std::begin(table) && cp <= (r - 1)->last ? r - 1 : nullptr;
}

}  // namespace

bool isHidden(uint32_t cp) {
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
  return rangeOf(kHiddenRanges, cp) != nullptr;
}

size_t columns(std::string_view s) {
  size_t n = 0, pos = 0, len = 0;
  while (pos < s.size()) {
    const int32_t cp = decode(s, pos, &len);
    pos += len;
    // A bad byte is kept from the lookup, where -1 would turn into 0xFFFFFFFF; it counts one
    // column, like a code point outside the table.
    const widthRange* r = cp < 0 ? nullptr : rangeOf(kWidthRanges, static_cast<uint32_t>(cp));
    n += r ? r->columns : 1;
  }
  return n;
}

// Tab and line feed count as hidden, so they too become spaces and the result stays on one line.
std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    size_t len;
    int32_t cp = decode(s, pos, &len);
    if (cp < 0)
      encode(out, 0xFFFD);
    else if (isHidden(static_cast<uint32_t>(cp)))
      out += ' ';
    else
      out.append(s.substr(pos, len));
    pos += len;
  }
  return out;
}

// "4F" gives 4 << 4 | 15, which is 0x4F. An empty text gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view s) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (s.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = digit(s[i]), lo = digit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

}  // namespace text
