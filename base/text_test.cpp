#include "base/text.h"
#include "base/unicode_class.h"
#include "base/utf8_path.h"

#include <gtest/gtest.h>

namespace zelvo::text {
namespace {

#define FFFD "\xEF\xBF\xBD"

TEST(QuotedLiteral, EscapesWhatAScriptCannotHoldVerbatim) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {"fa", "\"fa\""},
        {"\u200c", "\"\\u{200c}\""},
        {"\u0628\u0627\u0632\u06cc\u200c\u0647\u0627", "\"\u0628\u0627\u0632\u06cc\\u{200c}\u0647\u0627\""},
        {"a\\b\"c'd", "\"a\\\\b\\\"c'd\""},
        {"\t\r\n", "\"\\t\\r\\n\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {std::string("\0" "1", 2), "\"\\u{0}1\""},  // "\01" would be an octal escape
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"\u0085\u2028\u2029", "\"\\u{85}\\u{2028}\\u{2029}\""},
        {"soft\u00adhyphen", "\"soft\\u{ad}hyphen\""},
        {"e\u0301", "\"e\\u{301}\""},
        {"\ue000\u0378", "\"\\u{e000}\\u{378}\""},
        {"\U0001F600 \u00e9 \u4e2d", "\"\U0001F600 \u00e9 \u4e2d\""},
        {"\xff", "\"" FFFD "\""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(quoted_literal(c.in), c.want);
    }
    EXPECT_EQ(quoted_literal("fa").size(), 4u);
}

TEST(DecodeUtf8Lossy, OneReplacementPerMaximalSubpart) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {"plain \u00e9\U0001F600", "plain \u00e9\U0001F600"},
        {"\x80", FFFD},
        {"a\xC3", "a" FFFD},
        {"\xE2\x82" "A", FFFD "A"},
        {"\xE1\x80\xE2\x82\xAC", FFFD "\u20ac"},
        {"\xF0\x80\x80", FFFD FFFD FFFD},      // overlong lead stops at once
        {"\xED\xA0\x80", FFFD FFFD FFFD},      // surrogate
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // past U+10FFFF
        {"\xC0\xAF", FFFD FFFD},
        {"\xF0\x9F\x98", FFFD},
        {"\xFF" "x", FFFD "x"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode_utf8_lossy(c.in), c.want);
    }
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {" \u3000 a b\u00a0\n", "a b"},
        {"\u2003\u0085x\u2029", "x"},
        {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not White_Space
        {" \t\r\n", ""},
        {"", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trim(c.in), c.want);
    }
}

TEST(SplitWhiteSpace, SplitsAtRunsOfUnicodeWhiteSpace) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string_view in;
        V want;
    } const cases[] = {
        {"", V{}},
        {" \t\r\n", V{}},
        {"  TCP    127.0.0.1:5000   0.0.0.0:0 ", V{"TCP", "127.0.0.1:5000", "0.0.0.0:0"}},
        // NO-BREAK SPACE and IDEOGRAPHIC SPACE split; ZERO WIDTH SPACE is no white space.
        {"a\u00a0b\u3000c\u200bd", V{"a", "b", "c\u200bd"}},
        // A broken sequence stays inside its piece.
        {"x\xff y", V{"x\xff", "y"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(split_white_space(c.in), c.want);
    }
}

TEST(StripBom, RemovesLeadingMarksOnly) {
    EXPECT_EQ(strip_bom("\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}"), "{\"a\":1}");
    EXPECT_EQ(strip_bom("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
    EXPECT_EQ(ascii_lower("\u00c4BcD.EXE"), "\u00c4bcd.exe");
}

TEST(AsciiIequals, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(ascii_iequals("Content-Range", "content-range"));
    EXPECT_FALSE(ascii_iequals("content-rang", "content-range"));
    EXPECT_FALSE(ascii_iequals("\u00c4", "\u00e4"));
    EXPECT_FALSE(ascii_iequals("a[", "A{"));
}

// Names of files and shells are compared lower-cased on both systems.
TEST(LowerCase, MapsEveryScriptNotJustAscii) {
    struct Case {
        std::string in, want;
    } const cases[] = {
        {"PowerShell.EXE", "powershell.exe"},
        {"\u00c4RGER.TXT", "\u00e4rger.txt"},                  // Ä
        {"\u0645\u0647\u0633\u0627", "\u0645\u0647\u0633\u0627"},  // no case: unchanged
        {"\u0414\u041e\u041a", "\u0434\u043e\u043a"},        // Cyrillic
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(lower_case(c.in), c.want) << c.in;
#ifndef _WIN32
    // ICU's full mapping: a final sigma, and a letter that grows.
    EXPECT_EQ(lower_case("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");
    EXPECT_EQ(lower_case("\u0130"), "i\u0307");
    EXPECT_EQ(lower_case("A\xff"), "a" FFFD);
#endif
}

}  // namespace
}  // namespace zelvo::text

namespace zelvo {
namespace {

// Where names are UTF-16 (Windows), a path's lone surrogate reads as U+FFFD.
template <class Path = std::filesystem::path>
void expect_wide_names_replaced() {
    if constexpr (sizeof(typename Path::value_type) == 2) {
        typename Path::string_type name{L'a', static_cast<typename Path::value_type>(0xD800), L'b'};
        EXPECT_EQ(path_utf8(Path(name)), "a\uFFFDb");
    }
}

// A Windows name may hold unpaired surrogates: each is U+FFFD, pairs decode.
TEST(Utf16ToUtf8, PairsDecodeAndLoneSurrogatesBecomeReplacements) {
    struct { char const* name; std::u16string units; char const* utf8; } const kCases[] = {
        {"ascii and persian", u"a\u0632", "a\u0632"},
        {"a pair", u"\U0001F600", "\U0001F600"},
        {"lone lead", std::u16string{u'x', char16_t(0xD800), u'y'}, "x\uFFFDy"},
        {"lone trail", std::u16string{char16_t(0xDC00)}, "\uFFFD"},
        {"lead at the end", std::u16string{u'x', char16_t(0xDBFF)}, "x\uFFFD"},
        {"two leads then a trail", std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
         "\uFFFD\U00010000"},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16_to_utf8(std::u16string_view(c.units)), c.utf8);
    }
    expect_wide_names_replaced();
}

}  // namespace
}  // namespace zelvo
