// Small text helpers shared by every layer: trimming, splitting, case, UTF-8 cuts and widths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// " — ": the separator of verdict and detail, and of a hop and its owner.
inline constexpr char kDash[] = " — ";

// Unicode white space as Go's unicode.IsSpace sees it (ASCII controls, NEL, NBSP, the U+2000 block, ...).
bool isSpaceAt(std::string_view s, size_t pos, size_t* len);
std::string trim(std::string_view s);
std::string trimRight(std::string_view s);
// Splits at every occurrence of sep; empty pieces are kept.
std::vector<std::string> split(std::string_view s, char sep);
// The pieces of a comma-separated list, each trimmed; empty pieces are left out.
std::vector<std::string> commaList(std::string_view s);
// Splits at runs of white space; no empty fields.
std::vector<std::string> fields(std::string_view s);

std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
// The Unicode simple upper- or lower-case mapping of every character; invalid bytes pass through.
std::string unicodeUpper(std::string_view s);
std::string unicodeLower(std::string_view s);

bool startsWith(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view part);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// Every line feed as CR LF, as Windows' edit controls and consoles take a text.
std::string crlf(std::string_view s);

// The first n bytes of s, moved back to a character boundary when n falls inside a UTF-8 sequence.
std::string cutBytes(std::string_view s, size_t n);
// Number of code points.
size_t width(std::string_view s);
// Columns a monospaced font gives the text: two for a wide or fullwidth character (CJK, most emoji),
// none for a combining mark or an invisible one, one for any other.
size_t columns(std::string_view s);
// Padded with spaces to w columns, so the columns after it line up in a fixed-width table.
std::string padRight(std::string_view s, size_t w);
std::string padLeft(std::string_view s, size_t w);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

// The text with every byte that is not part of a UTF-8 sequence replaced by U+FFFD.
std::string wellFormed(std::string_view s);

// A character that acts on a line without being seen: a control character (U+0000-U+001F,
// U+007F-U+009F), a format character (general category Cf: direction marks and embeddings,
// zero-width spaces and joiners, the soft hyphen, the byte order mark, ...), the line and paragraph
// separators, any other default-ignorable one (variation selectors, the Hangul fillers, the
// combining grapheme joiner, ...) or a noncharacter.
bool isHidden(uint32_t cp);

// A text from outside made safe to show on one line: every hidden character becomes a space, and
// bytes that are not UTF-8 become U+FFFD.
std::string printable(std::string_view s);

// Hexadecimal digits (either case, an even number of them) as bytes; empty when anything else is there.
std::optional<std::vector<uint8_t>> hexBytes(std::string_view s);

// Go's %q: the text in double quotes with escapes.
std::string quote(std::string_view s);

}  // namespace text
