// The terminal profile: how each code page 437 glyph goes out and which
// rendition shows each PC attribute, for terminals described by hand.

#include <gtest/gtest.h>

#include <string>

#include "hand_described_terminals.h"
#include "terminal_profile.h"

namespace rvt {
namespace {

using namespace test::terminals;

// Copies the xterm description and empties the pairs together with the strings that enter and
// leave the set, so no half of a line-drawing set remains. All else stays xterm's, so a glyph that
// comes out differently does so for want of the set.
TerminalDescription xtermWithoutLineDrawing() {
    TerminalDescription t = xterm();
    t.lineDrawingPairs.clear();
    t.enterLineDrawing.clear();
    t.exitLineDrawing.clear();
    return t;
}

// Each value picks a character table in charactersOf(), which the profile takes beside the
// terminal's description: the same terminal can thus be tried under several locales.
enum class Locale { Utf8, Ascii, Latin1, Utf8WideLines };

LocaleCharacters charactersOf(Locale locale) {
    LocaleCharacters characters;
    switch (locale) {
        // A default-constructed LocaleCharacters stands for UTF-8 here, so there is nothing to
        // change.
        case Locale::Utf8: break;
        case Locale::Ascii: characters = asciiCharacters(); break;
        case Locale::Latin1:
            characters = asciiCharacters();
            // The table is indexed by code page 437 code, and 0x82 is 130: it must reach that far
            // before the assignment below, however many entries asciiCharacters() gives. The value
            // stored is the locale's own byte for the letter, 0xE9, not the code page's.
            characters.narrow.resize(256);
            characters.narrow[0x82] = "\xE9";  // é
            break;
        // The rest stays as in UTF-8, so width alone is what turns the profile away from the
        // locale's character for this code.
        case Locale::Utf8WideLines: characters.wide.set(0xC4); break;  // ─ two cells wide
    }
    return characters;
}

TEST(TerminalProfileGlyphs, EachGlyphGoesOutInTheLocaleOrTheTerminalsOwnSet) {
    const struct {
        const char* what;
        TerminalDescription (*terminal)();
        Locale locale;
        std::uint8_t code;
        const char* bytes;
        // With lineDrawing set, the bytes are a position in the terminal's set: "q" there is a
        // horizontal line, not the letter. The other two tell apart cells that both go out as a
        // space: a blank shows nothing, while the full block 0xDB is a space in reverse video,
        // which fills the cell, and so is not blank.
        bool lineDrawing, reversed, blank;
    } kCases[] = {
        {"a letter", xterm, Locale::Utf8, 'A', "A", false, false, false},
        {"a blank", xterm, Locale::Utf8, ' ', " ", false, false, true},
        {"a double line in UTF-8", xterm, Locale::Utf8, 0xCD, "\u2550", false, false, false},
        {"a block in UTF-8", xterm, Locale::Utf8, 0xDB, "\u2588", false, false, false},
        {"a double line outside UTF-8: the single one of the set", xterm, Locale::Ascii, 0xCD, "q", true, false, false},
        {"a corner outside UTF-8", xterm, Locale::Ascii, 0xC9, "l", true, false, false},
        {"a block outside UTF-8: a reversed blank", xterm, Locale::Ascii, 0xDB, " ", false, true, false},
        {"a block on GNU screen, whose set shows its 0 as the digit", screen256, Locale::Ascii, 0xDB, " ", false, true,
         false},
        {"without a line-drawing set: the nearest ASCII", xtermWithoutLineDrawing, Locale::Ascii, 0xCD, "-", false,
         false, false},
        {"an accented letter the locale has", xterm, Locale::Latin1, 0x82, "\xE9", false, false, false},
        {"an accented letter the locale lacks", xterm, Locale::Ascii, 0x82, "e", false, false, false},
        {"a line the locale shows two cells wide: the set's", xterm, Locale::Utf8WideLines, 0xC4, "q", true, false,
         false},
    };
    for (const auto& k : kCases) {
        const TerminalDescription terminal = k.terminal();
        const TerminalProfile profile(terminal, ColourMode::Ansi16, charactersOf(k.locale));
        const Glyph& glyph = profile.glyph(k.code);
        EXPECT_EQ(glyph.text(), std::string(k.bytes)) << k.what;
        EXPECT_EQ(glyph.lineDrawing, k.lineDrawing) << k.what;
        EXPECT_EQ(glyph.reversed, k.reversed) << k.what;
        EXPECT_EQ(glyph.blank, k.blank) << k.what;
        // Derived from the text rather than listed in the table: it holds for the blank and for
        // the reversed block alike, unlike blank.
        EXPECT_EQ(glyph.writtenAsSpace, glyph.text() == " ") << k.what;
        EXPECT_EQ(profile.isBlank(Cell{k.code, 7}), k.blank) << k.what;
        // Attribute 7 is light grey on black and asks for no reverse video itself, so a reversed
        // pen here comes from the glyph. The renderer's pen for a cell therefore depends on its
        // character as well as its attribute.
        EXPECT_EQ(profile.penOf(Cell{k.code, 7}).reverse(), k.reversed) << k.what << ": drawn in reverse video";
    }
}

// Here the answer is for the profile as a whole, not for one glyph: in the last case a single code
// marked wide, 0xC4, is enough to need the set.
TEST(TerminalProfileGlyphs, TheLineDrawingSetIsUsedOnlyWhereAGlyphNeedsIt) {
    const struct {
        const char* what;
        TerminalDescription (*terminal)();
        Locale locale;
        bool usesLineDrawing;
    } kCases[] = {
        {"UTF-8 shows every glyph", xterm, Locale::Utf8, false},
        {"ASCII needs the lines", xterm, Locale::Ascii, true},
        {"no set to use", xtermWithoutLineDrawing, Locale::Ascii, false},
        {"UTF-8 with lines two cells wide", xterm, Locale::Utf8WideLines, true},
    };
    for (const auto& k : kCases) {
        const TerminalDescription terminal = k.terminal();
        const TerminalProfile profile(terminal, ColourMode::Ansi16, charactersOf(k.locale));
        EXPECT_EQ(profile.usesLineDrawing, k.usesLineDrawing) << k.what;
    }
}

constexpr TerminalColour indexed(std::uint32_t colour) { return {TerminalColour::Kind::Indexed, colour}; }
// The colour is packed as 0xRRGGBB: 0x0000AA is red 0, green 0, blue 170.
constexpr TerminalColour rgb(std::uint32_t colour) { return {TerminalColour::Kind::Rgb, colour}; }

// An attribute holds the foreground in its low four bits, the background in the next three and
// blinking in the top one. The PC counts blue as 1 and red as 4, the terminal the other way round:
// 0x1E is foreground 14, that is 8 + 6, which becomes 8 + 3 = 11, on background 1, which becomes
// 4. With eight colours the 8 turns into bold and 3 remains; 0x9E adds the blinking bit, 0x80.
TEST(TerminalProfilePens, EachAttributeShowsInTheRenditionTheTerminalHas) {
    const struct {
        const char* what;
        TerminalDescription (*terminal)();
        ColourMode mode;
        std::uint8_t attribute;
        // Parts a row leaves out keep Pen's defaults, so a row also states which attributes must
        // stay off.
        Pen pen;
    } kCases[] = {
        {"yellow on blue", xterm, ColourMode::Ansi16, 0x1E, {.foreground = indexed(11), .background = indexed(4)}},
        {"the exact palette", xterm, ColourMode::TrueColour, 0x1E,
         {.foreground = rgb(0xFFFF55), .background = rgb(0x0000AA)}},
        {"eight colours: bright is bold", linuxConsole, ColourMode::Ansi16, 0x1E,
         {.foreground = indexed(3), .background = indexed(4), .bold = true}},
        {"eight colours blinking", linuxConsole, ColourMode::Ansi16, 0x9E,
         {.foreground = indexed(3), .background = indexed(4), .bold = true, .blink = true}},
        {"no colours: a light background is reverse", vt100, ColourMode::Ansi16, 0x70, {.reverse = true}},
        {"no colours: high intensity is bold", vt100, ColourMode::Ansi16, 0x0F, {.bold = true}},
        {"monochrome: blue is underlined", vt100, ColourMode::Monochrome, 0x01, {.underline = true}},
        {"monochrome in colours: black on white", xterm, ColourMode::Monochrome, 0x70,
         {.foreground = indexed(0), .background = indexed(7)}},
    };
    for (const auto& k : kCases) {
        const TerminalDescription terminal = k.terminal();
        // The pen is worked out twice, directly by penFor() and through the profile's table below,
        // so that the two cannot drift apart.
        EXPECT_EQ(penFor(k.attribute, k.mode, terminal), k.pen) << k.what;
        const TerminalProfile profile(terminal, k.mode);
        EXPECT_EQ(profile.pen(k.attribute), PenKey::of(k.pen)) << k.what << ": the table holds the same pen";
    }
}

// A pen's word keeps every part of it: pens that differ in any one part
// have different words, and the parts read back as they went in.
TEST(TerminalProfilePens, APensWordKeepsEveryPartApart) {
    const TerminalColour red{TerminalColour::Kind::Indexed, 1}, rgbRed{TerminalColour::Kind::Rgb, 0xAA0000};
    const Pen base{.foreground = red, .background = {TerminalColour::Kind::Indexed, 4}};
    // Each entry after the first differs from base in exactly one part. The order matters: the
    // checks after the loop pick entries by index, 1 for the RGB foreground, 2 for the default
    // one, 5 for bold and 7 for reverse.
    const Pen kPens[] = {
        base,
        {.foreground = rgbRed, .background = base.background},
        {.foreground = {}, .background = base.background},
        {.foreground = red, .background = {TerminalColour::Kind::Rgb, 0x0000AA}},
        {.foreground = red, .background = {TerminalColour::Kind::Indexed, 5}},
        {.foreground = red, .background = base.background, .bold = true},
        {.foreground = red, .background = base.background, .blink = true},
        {.foreground = red, .background = base.background, .reverse = true},
        {.foreground = red, .background = base.background, .underline = true},
    };
    for (std::size_t a = 0; a < std::size(kPens); ++a) {
        const PenKey key = PenKey::of(kPens[a]);
        EXPECT_EQ(key.foreground(), kPens[a].foreground) << a;
        EXPECT_EQ(key.background(), kPens[a].background) << a;
        EXPECT_EQ(key.bold(), kPens[a].bold) << a;
        EXPECT_EQ(key.blink(), kPens[a].blink) << a;
        EXPECT_EQ(key.reverse(), kPens[a].reverse) << a;
        EXPECT_EQ(key.underline(), kPens[a].underline) << a;
        EXPECT_TRUE(key.known());
        // Compares each pair in both orders, and each pen with itself. This relies on the list
        // holding no pen twice: a duplicate would be equal at two different indices and fail.
        for (std::size_t b = 0; b < std::size(kPens); ++b) EXPECT_EQ(key == PenKey::of(kPens[b]), a == b) << a << " " << b;
    }
    // Reversing sets the reverse attribute and leaves the colours where they are: red on blue
    // stays so in the word, not blue on red.
    EXPECT_EQ(PenKey::of(base).reversed(), PenKey::of(kPens[7]));
    EXPECT_EQ(PenKey{}, PenKey::of(Pen{})) << "the terminal's own colours, no attribute";
    // Losing an attribute or going back to the terminal's own colour
    // turns all off; gaining one or changing a colour does not.
    EXPECT_TRUE(PenKey::of(kPens[5]).losesAnyIn(PenKey::of(base)));
    // The key asked is the pen in force, the argument the one to come: here an indexed foreground
    // gives way to the terminal's own.
    EXPECT_TRUE(PenKey::of(base).losesAnyIn(PenKey::of(kPens[2])));
    EXPECT_FALSE(PenKey::of(base).losesAnyIn(PenKey::of(kPens[5])));
    // Indexed red to RGB red changes the kind of colour as well as its value, yet nothing has to
    // be turned off first.
    EXPECT_FALSE(PenKey::of(base).losesAnyIn(PenKey::of(kPens[1])));
}

}  // namespace
}  // namespace rvt
