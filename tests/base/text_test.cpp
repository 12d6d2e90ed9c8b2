/*
 * Pins the exact results of the text helpers, the fixed-point number formatting and the IP address
 * parser, mostly through tables of inputs and expected outputs. The cases sit at the borders where
 * bytes, characters and display columns differ, where a decimal value is a tie, or where an
 * address is almost valid. The tests share no state, so a row can be added or changed without
 * touching the others.
 */
#include <gtest/gtest.h>

#include "base/ipaddr.h"
#include "base/numfmt.h"
#include "base/text.h"

// Trimming works on whole Unicode characters at both ends. An invalid byte such as \xff counts as
// content and stops it.
TEST(Text, TrimHandlesUnicodeSpaceAndKeepsInnerSpace) {
  EXPECT_EQ(text::trim("  a b \t\r\n"), "a b");
  EXPECT_EQ(text::trim("\xC2\xA0x\xE3\x80\x80"), "x");          // NBSP and ideographic space
  EXPECT_EQ(text::trim("\xEF\xBB\xBFkey"), "\xEF\xBB\xBFkey");  // a byte-order mark is no space
  EXPECT_EQ(text::trim(" \xff "), "\xff");
  EXPECT_EQ(text::trim(""), "");
}

// The limit is in bytes, and the result may be shorter but never longer. In the last row 22
// letters and a 3-byte ellipsis make 25 bytes, so a limit of 24 falls inside the ellipsis and
// leaves the 22 letters.
TEST(Text, CutBytesKeepsWholeCharacters) {
  const std::string dash = "—";  // em dash, 3 bytes
  struct {
    std::string in;
    size_t n;
    std::string want;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 4, "abcd"},
      {"ab" + dash + "c", 2, "ab"},
      {"ab" + dash + "c", 3, "ab"},  // inside the dash: back to its lead byte
      {"ab" + dash + "c", 4, "ab"},
      {"ab" + dash + "c", 5, "ab" + dash},
      {std::string(22, 'o') + "…" + "more", 24, std::string(22, 'o')},
  };
  for (const auto& c : cases) EXPECT_EQ(text::cutBytes(c.in, c.n), c.want) << c.in << " " << c.n;
}

TEST(Text, WidthsCountCharacters) {
  EXPECT_EQ(text::width("a…"), 2u);
  // The ellipsis is three bytes but one character, so two spaces are added. Padding by byte count
  // would add none.
  EXPECT_EQ(text::padRight("…", 3), "…  ");
  EXPECT_EQ(text::padLeft("ab", 5), "   ab");
  EXPECT_EQ(text::padLeft("abcdef", 3), "abcdef");  // never cut by the pad
  // Padded to the columns of a monospaced font: wide characters take two, combining marks none.
  const struct {
    const char* what;
    std::string in;
    size_t columns;
  } widths[] = {
      {"ASCII", "Velqor", 6},
      {"Latin with precomposed accents", "Ünïcödé", 7},
      {"combining accents", "e\u0301a\u0308", 2},
      {"CJK", "日本語", 6},
      {"Hangul syllables", "한국어", 6},
      {"fullwidth Latin", "\uff21\uff22", 4},
      {"emoji", "\U0001F600\U0001F4E1", 4},
      {"em dash and ellipsis", "—…", 2},
      {"zero-width joiner", "a\u200db", 2},
      {"not UTF-8", "a\xff", 2},
  };
  for (const auto& w : widths) {
    EXPECT_EQ(text::columns(w.in), w.columns) << w.what;
    // Padding has to fill by columns: "日本語" takes 6, so it gets 4 spaces to reach 10. The check
    // needs samples narrower than 10 columns.
    EXPECT_EQ(text::columns(text::padRight(w.in, 10)), 10u) << w.what;
  }
}

TEST(Text, QuoteLikeGo) {
  struct {
    std::string in, want;
  } cases[] = {
      {"90", "\"90\""}, {"a\"b\\c", "\"a\\\"b\\\\c\""},  {"\t\n\r\x01", "\"\\t\\n\\r\\x01\""}, {"\xff", "\"\\xff\""},
      {"µs", "\"µs\""}, {"\xEF\xBB\xBF", "\"\\ufeff\""}, {"5\xE2\x80\x80m", "\"5\\u2000m\""},  // a Unicode space is
                                                                                               // shown escaped
  };
  for (const auto& c : cases) EXPECT_EQ(text::quote(c.in), c.want);
}

// Each character maps to exactly one character, so one whose capital would need two letters stays
// as it is.
TEST(Text, UnicodeUpper) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Velqor", "VELQOR"},
      {"caf\xC3\xA9", "CAF\xC3\x89"},
      {"\xD1\x81\xD0\xB5\xD1\x82\xD1\x8C", "\xD0\xA1\xD0\x95\xD0\xA2\xD0\xAC"},
      {"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3"},                  // final sigma
      {"Vi\xE1\xBB\x87t", "VI\xE1\xBB\x86T"},                    // Latin Extended Additional
      {"\xD3\x8F", "\xD3\x80"},                                  // odd one out among Cyrillic pairs
      {"\xC7\x86", "\xC7\x84"},                                  // digraph to its capital, not its title form
      {"\xE1\xBE\x80", "\xE1\xBE\x88"},                          // one code point, no expansion
      {"\xC3\x9F", "\xC3\x9F"},                                  // no single-character capital
      {"\xE2\x93\x90\xE2\x85\xB0", "\xE2\x92\xB6\xE2\x85\xA0"},  // circled letters, Roman numerals
      {"a\xFF", "A\xFF"},                                        // an invalid byte passes through
  };
  for (const auto& c : cases) EXPECT_EQ(text::unicodeUpper(c.in), c.want) << c.in;
  // Lowering can change the byte length: İ shrinks from two bytes to one and the Kelvin sign from
  // three to one. Offsets into the input therefore do not carry over to the result.
  EXPECT_EQ(text::unicodeLower("VELQOR \xC3\x89\xCE\xA3\xC4\xB0\xE2\x84\xAA"),
            "velqor \xC3\xA9\xCF\x83i"
            "k");  // ÉΣİ and the Kelvin sign
}

// fields treats a run of whitespace as one separator and drops it at the ends, whereas split keeps
// the empty piece between two adjacent separators.
TEST(Text, FieldsAndSplit) {
  EXPECT_EQ(text::fields(" a\tb\n\v c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(text::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
}

// Rounding follows the exact binary value, and only a true tie goes to the even digit. 2.5 is
// stored exactly, halfway between 2 and 3, and gives "2"; 0.05 is stored slightly too high and so
// rounds up to "0.1".
TEST(NumFmt, CorrectlyRoundedFixed) {
  struct {
    double v;
    int prec;
    const char* want;
  } cases[] = {
      {0.0, 1, "0.0"},   {12.5, 1, "12.5"}, {33.333333333333336, 1, "33.3"},
      {2.26, 1, "2.3"},  {0.05, 1, "0.1"},  // 0.05 is slightly above 0.05 in binary
      {0.25, 1, "0.2"},                     // exact tie: to even
      {0.5, 0, "0"},     {1.5, 0, "2"},     {2.5, 0, "2"},
      {23.456, 0, "23"}, {31.6, 0, "32"},   {100.0, 1, "100.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(numfmt::fixed(c.v, c.prec), c.want) << c.v;
}

// The whole text must be an address, so a trailing space, a zone suffix or a leading zero is
// refused. Eight groups leave nothing for "::" to stand for, while seven groups leave it one zero
// group.
TEST(IpAddr, ParseForms) {
  struct {
    const char* in;
    bool ok;
    bool v4;
  } cases[] = {
      {"8.8.4.4", true, true},
      {"255.255.255.255", true, true},
      {"256.1.1.1", false, false},
      {"01.2.3.4", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4 ", false, false},
      {"::1", true, false},
      {"::", true, false},
      {"::ffff:192.168.1.1", true, true},
      {"2001:db8::1", true, false},
      {"fe80::1%eth0", false, false},
      {"1:2:3:4:5:6:7:8", true, false},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1::2::3", false, false},
      {"", false, false},
      {"*", false, false},
      {"::ffff:1.2.3.4.5", false, false},
      {"1:2:3:4:5:6:7:8::", false, false},
      {"::1:2:3:4:5:6:7", true, false},
  };
  for (const auto& c : cases) {
    auto a = ipaddr::parse(c.in);
    EXPECT_EQ(a.has_value(), c.ok) << c.in;
    // The value may be read only after a successful parse, so the v4 column has no effect in rows
    // that must be refused.
    if (a) {
      EXPECT_EQ(a->v4, c.v4) << c.in;
    }
  }
}

TEST(IpAddr, PrefixMembership) {
  // A /23 fixes the upper seven bits of the third octet. 4 and 5 share them and 6 does not, so the
  // range ends at 198.18.5.255.
  auto net = ipaddr::parseCIDR("198.18.4.0/23");
  ASSERT_TRUE(net);
  EXPECT_TRUE(ipaddr::contains(*net, *ipaddr::parse("198.18.5.255")));
  EXPECT_FALSE(ipaddr::contains(*net, *ipaddr::parse("198.18.6.0")));
  EXPECT_TRUE(ipaddr::contains(*net, *ipaddr::parse("::ffff:198.18.4.9")));  // mapped counts as IPv4
  EXPECT_FALSE(ipaddr::contains(*net, *ipaddr::parse("2001:db8::1")));
  auto host = ipaddr::parseCIDR("10.1.2.3/8");  // host bits are cleared
  ASSERT_TRUE(host);
  EXPECT_TRUE(ipaddr::contains(*host, *ipaddr::parse("10.200.0.1")));
  auto v6 = ipaddr::parseCIDR("2001:db8::/32");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(ipaddr::contains(*v6, *ipaddr::parse("2001:db8:ffff::1")));
  // In order: length above 32, no slash, empty length, not a number, leading zero, and an
  // unreadable address.
  for (const char* bad : {"10.0.0.0/33", "10.0.0.0", "10.0.0.0/", "10.0.0.0/x", "10.0.0.0/08", "x/8"})
    EXPECT_FALSE(ipaddr::parseCIDR(bad)) << bad;
  // Length 0 compares no bits and so matches every IPv4 address. It is an edge case for mask
  // arithmetic, because shifting a 32-bit value by 32 is undefined in C++.
  auto zero = ipaddr::parseCIDR("0.0.0.0/0");
  ASSERT_TRUE(zero);
  EXPECT_TRUE(ipaddr::contains(*zero, *ipaddr::parse("1.2.3.4")));
}

// Each hidden character becomes one space and runs are not merged: DEL and three C1 controls
// between "c" and "d" give four spaces. An invalid byte becomes U+FFFD instead, so damaged text
// remains visible.
TEST(Text, PrintableTurnsEveryHiddenCharacterIntoASpace) {
  struct {
    const char* what;
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x01b" would be read as one number instead of a control byte and the letter b.
    std::string in, want;
  } cases[] = {
      {"C0 controls, DEL and C1 controls",
       "a\x01"
       "b\n\x1f"
       "c\x7f\xc2\x80\xc2\x85\xc2\x9f"
       "d",
       "a b  c    d"},
      {"line and paragraph separators", "GOOD\u2028SECOND\u2029THIRD", "GOOD SECOND THIRD"},
      {"direction marks", "a\u200eb\u200fc\u061cd", "a b c d"},
      {"embeddings, overrides and isolates", "\u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069", "     |    "},
      {"zero-width space, joiners, word joiner", "a\u200bb\u200cc\u200dd\u2060e", "a b c d e"},
      {"invisible operators and deprecated format characters", "\u2061\u2062\u2063\u2064\u206a\u206f", "      "},
      {"byte order mark and soft hyphen", "\ufeffname\u00adless", " name less"},
      {"Arabic number sign, interlinear annotation, tags", "\u0600x\ufff9y\U000e0041z", " x y z"},
      {"variation selectors, which make two names look alike", "a\ufe00b\ufe0fc\U000e0100d\U000e01efe",
       "a b c d e"},
      {"combining grapheme joiner and Hangul fillers", "x\u034fy\u115f\u1160\u3164\uffa0z", "x y    z"},
      {"noncharacters", "a\ufdd0b\ufdefc\ufffed\uffffe\U0001fffef\U0010ffffg", "a b c d e f g"},
      {"format characters Unicode 15 added (Egyptian hieroglyph controls)", "a\U00013439b\U0001343fc", "a b c"},
      {"Mongolian free variation selectors", "a\u180bb\u180fc", "a b c"},
      {"not UTF-8",
       "a\xff"
       "b",
       "a\uFFFDb"},
      // What must stay as it came.
      {"letters of several scripts", "Ünïcödé Ελληνικά Кириллица עברית العربية 日本語 한국어",
       "Ünïcödé Ελληνικά Кириллица עברית العربية 日本語 한국어"},
      {"combining marks", "e\u0301 a\u0308 \u0915\u094d\u0937", "e\u0301 a\u0308 \u0915\u094d\u0937"},
      {"emoji and other symbols", "\U0001F600 \U0001F4E1 — … µs", "\U0001F600 \U0001F4E1 — … µs"},
      {"spaces that show as spaces", "a\u00a0b\u2003c", "a\u00a0b\u2003c"},
  };
  // Labelled by the description, since the inputs are largely invisible and would tell nothing in
  // a failure message.
  for (const auto& c : cases) EXPECT_EQ(text::printable(c.in), c.want) << c.what;
}
