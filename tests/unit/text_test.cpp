// The text module: UTF-8 both ways, code page 437 both ways, and outside
// text as a report shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "text/report_text.h"
#include "text/utf8.h"

namespace rvt {
namespace {

using Kind = Utf8Character::Kind;

// Each row gives some bytes and the kind, code point and length the decoder must report; `what`
// names the row when a check fails.
TEST(Utf8, TheFirstCharacterOfSomeBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        Kind kind;
        char32_t codePoint;
        std::size_t length;
    };
    // Some literals are split, as in "\xe2" "A", because a hex escape takes in every hex digit
    // after it and A is one. The row with a NUL passes its length, since a string built from a
    // bare pointer would end at the NUL.
    const Case cases[] = {
        {"ASCII", "A rest", Kind::Complete, U'A', 1},
        {"NUL", std::string("\0x", 2), Kind::Complete, 0, 1},
        {"two bytes", "\xc3\xa9!", Kind::Complete, U'\u00e9', 2},
        {"three bytes", "\xe2\x94\x80", Kind::Complete, U'\u2500', 3},
        {"four bytes", "\xf0\x9f\x8e\xac", Kind::Complete, U'\U0001F3AC', 4},
        {"the last of Unicode", "\xf4\x8f\xbf\xbf", Kind::Complete, 0x10FFFF, 4},
        {"the first C1 control", "\xc2\x80", Kind::Complete, 0x80, 2},
        {"cut short after its lead", "\xe2", Kind::Incomplete, 0, 1},
        {"cut short after a continuation", "\xf0\x9f\x8e", Kind::Incomplete, 0, 3},
        {"broken by ASCII", "\xe2" "A", Kind::Broken, 0, 1},
        {"broken after a continuation", "\xe2\x94" "A", Kind::Broken, 0, 2},
        {"overlong of three", "\xe0\x80\xaf", Kind::Broken, 0, 3},
        {"overlong of four", "\xf0\x80\x80\xaf", Kind::Broken, 0, 4},
        {"a surrogate", "\xed\xa0\x80", Kind::Broken, 0, 3},
        {"beyond Unicode", "\xf4\x90\x80\x80", Kind::Broken, 0, 4},
        {"a continuation byte", "\x80", Kind::NoLead, 0, 1},
        {"C0, only ever overlong", "\xc0\xaf", Kind::NoLead, 0, 1},
        {"C1, only ever overlong", "\xc1\xbf", Kind::NoLead, 0, 1},
        {"F5, only ever beyond Unicode", "\xf5\x80\x80\x80", Kind::NoLead, 0, 1},
        {"FF", "\xff", Kind::NoLead, 0, 1},
    };
    for (const Case& c : cases) {
        const Utf8Character got = firstUtf8Character(c.bytes);
        EXPECT_EQ(got.kind, c.kind) << c.what;
        EXPECT_EQ(got.length, c.length) << c.what;
        // The code point is compared only for a complete character; for the other kinds the 0 in
        // the row is just a filler.
        if (c.kind == Kind::Complete) {
            EXPECT_EQ(static_cast<std::uint32_t>(got.codePoint), static_cast<std::uint32_t>(c.codePoint)) << c.what;
        }
    }
}

TEST(Utf8, EveryCodePointReadsBackAsWritten) {
    // The edges of each length, and every code point of the first plane
    // and the last.
    std::vector<char32_t> points = {0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
    for (char32_t cp = 0; cp < 0x10000; ++cp) points.push_back(cp);
    // Steps of 7 sample the last plane and end at 0x10FFFE; 0x10FFFF itself comes from the list of
    // edges.
    for (char32_t cp = 0x100000; cp <= 0x10FFFF; cp += 7) points.push_back(cp);
    for (const char32_t cp : points) {
        // appendUtf8 would write 0xD800 as ED A0 80, which the decoder calls Broken, so the checks
        // below would fail on it.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // surrogates are no characters
        std::string bytes;
        appendUtf8(bytes, cp);
        const std::size_t wanted = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // ASSERT stops at the first bad code point, where EXPECT could report tens of thousands.
        ASSERT_EQ(bytes.size(), wanted) << std::hex << static_cast<std::uint32_t>(cp);
        const Utf8Character back = firstUtf8Character(bytes);
        ASSERT_EQ(back.kind, Kind::Complete) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(static_cast<std::uint32_t>(back.codePoint), static_cast<std::uint32_t>(cp));
        ASSERT_EQ(back.length, wanted);
        ASSERT_EQ(utf8CharacterCount(bytes), 1u);
    }
    // Nine bytes but six characters: c, a, f, the two-byte e acute, the blank and the three-byte
    // line.
    EXPECT_EQ(utf8CharacterCount("caf\xc3\xa9 \xe2\x94\x80"), 6u);
}

TEST(Cp437, EveryCodeReadsBackFromItsGlyph) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        const auto back = unicodeToCp437(glyph);
        // Must hold before `back` is dereferenced below, so a missing glyph ends the test here.
        ASSERT_TRUE(back) << code;
        // Code 0 shows as a blank, which is code 32's.
        EXPECT_EQ(*back, code == 0 ? 32 : code) << code;
    }
    // Fixed values as well, because two tables wrong in the same way would still pass the round
    // trip.
    EXPECT_EQ(cp437ToUnicode(1), char32_t{0x263A});
    EXPECT_EQ(cp437ToUnicode(196), char32_t{0x2500});
    EXPECT_EQ(cp437ToUnicode(255), char32_t{0xA0});
    EXPECT_FALSE(unicodeToCp437(U'\u20AC')) << "the euro sign is no code page 437 glyph";
    EXPECT_FALSE(unicodeToCp437(0x10FFFF));
}

// `longest` counts characters of the input, not of the output: with 3, ESC, [ and 2 are shown as
// the six characters \x1B[2 before the dots.
TEST(ReportText, ShowsControlsAndBrokenBytesEscapedAndCutsLongTexts) {
    struct Case {
        std::string text;
        std::size_t longest;
        std::string shown;
    };
    const std::string forty(40, 'n');
    // Forty characters at a limit of 40 stay whole, and the forty-first brings the dots. In the
    // overlong row the decoder reports four broken bytes, but printable escapes the first alone
    // and reads on from the next, which gives the same four escapes.
    const Case cases[] = {
        {"plain", 40, "plain"},
        {forty, 40, forty},
        {forty + "x", 40, forty + "..."},
        {"\x1b[2J and more", 3, "\\x1B[2..."},
        {"\xc2\x9b" "2J", 1, "\\xC2\\x9B..."},                          // a C1 control is one character
        {"\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80", 2, "\xe2\x94\x80\xe2\x94\x80..."},  // cut between characters
        {"\xe2\x94" "A", 40, "\\xE2\\x94A"},                            // broken: each byte escaped
        {"\xe2\x94", 40, "\\xE2\\x94"},                                 // cut short at the end
        {"\xf0\x80\x80\xaf", 40, "\\xF0\\x80\\x80\\xAF"},               // overlong
        {"\xff\xfe", 1, "\\xFF..."},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text, c.longest), c.shown) << c.shown;
    // The overload without a limit passes npos, a count that no text reaches.
    EXPECT_EQ(printable(std::string(5000, 'a')), std::string(5000, 'a')) << "uncut without a limit";
}

TEST(ReportText, QuotesARecordsTextByteForByte) {
    struct Case {
        std::string bytes;
        std::string quoted;
    };
    // The quotes are there even for empty bytes. C4 FF is escaped byte by byte, with no attempt to
    // read it as UTF-8, and the NUL row again needs its explicit length.
    const Case cases[] = {
        {"", "\"\""},
        {"VRMAIN", "\"VRMAIN\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"\x1b\x7f\xc4\xff", "\"\\x1B\\x7F\\xC4\\xFF\""},  // code page 437 bytes are no UTF-8
        {std::string("\0", 1), "\"\\x00\""},
    };
    // `out` starts with some text to show that appendQuoted adds to the string and keeps what was
    // there.
    for (const Case& c : cases) {
        std::string out = "x = ";
        appendQuoted(out, c.bytes);
        EXPECT_EQ(out, "x = " + c.quoted);
    }
}

}  // namespace
}  // namespace rvt
