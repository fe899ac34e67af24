// What the renderer's bytes show on a terminal emulator.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "text/cp437.h"
#include "pc_colours.h"
#include "hand_described_terminals.h"
#include "renderer.h"
#include "screenlib/direct_video.h"
#include "screen_expect.h"
#include "sequence_audit.h"
#include "vterm_screen.h"
#include "memory_device.h"

namespace rvt {
namespace {

using test::Look;
using test::VtermScreen;
using namespace test::terminals;

// Each pair gets a cell of its own: foreground f goes to row 1 + f and background b to column 1 +
// b. The attribute holds the foreground in its low four bits, the background in the next three and
// blink in the top one, so f = 15 on b = 1 is 15 + 16 + 128 = 159, at row 16, column 2.
TEST(Renderer, EveryPcColourShowsAsItsAnsiColour) {
    test::InMemoryConsole c;
    // Foreground f on background b for all 16 x 8 pairs, blink on odd rows.
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            const int attribute = f + 16 * b + (f % 2 ? 128 : 0);
            writeDirect(c, 0, "X", 1 + f, 1 + b, attribute);
        }
    }
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            // The same sum as in the first loop. Its largest value is 15 + 112 + 128 = 255, so the
            // narrowing cast loses nothing.
            const auto attribute = static_cast<std::uint8_t>(f + 16 * b + (f % 2 ? 128 : 0));
            EXPECT_TRUE(screen.shows(1 + f, 1 + b, U'X', attribute)) << "fg " << f << " bg " << b;
        }
    }
    // The orders differ: PC blue (1) is ANSI 4, PC red (4) is ANSI 1, PC brown (6) ANSI 3.
    EXPECT_EQ(screen.cell(2, 1).foreground.index, 4);
    // Row 5 holds f = 4 and column 1 holds b = 0, so this is PC red on black. The next two checks
    // read the grid the same way: row 7 is f = 6, and column 2 is b = 1.
    EXPECT_EQ(screen.cell(5, 1).foreground.index, 1);
    EXPECT_EQ(screen.cell(7, 1).foreground.index, 3);
    EXPECT_EQ(screen.cell(1, 2).background.index, 4);
}

// With 24-bit colour the exact RGB values have to arrive, so the emulator's own palette plays no
// part. Brown is the telling case: its green is 0x55, half of the red, where a plain dark yellow
// would have both equal.
TEST(Renderer, TrueColourShowsTheExactPalette) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "B", 1, 1, 6 + 16 * 1);  // brown on blue
    writeDirect(c, 0, "Y", 1, 2, 14);
    Renderer r(xterm(), ColourMode::TrueColour);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    // A colour that is not indexed was sent as a 24-bit value. Without this check a palette entry
    // could pass for one.
    EXPECT_FALSE(screen.cell(1, 1).foreground.indexed);
    EXPECT_EQ(screen.cell(1, 1).foreground.rgb, 0xAA5500u) << "brown, not yellow";
    EXPECT_EQ(screen.cell(1, 1).background.rgb, 0x0000AAu);
    EXPECT_EQ(screen.cell(1, 2).foreground.rgb, 0xFFFF55u);
}

// In this mode the attribute selects a look instead of a colour. A foreground of 1 asks for an
// underline, 8 added to it for bold, 112 (0x70) swaps dark and light, and 128 blinks. So 9 = 8 + 1
// is bold and underlined, and 240 = 128 + 112 is reverse and blinking.
TEST(Renderer, MonochromeShowsBrightUnderlinedReverseAndBlink) {
    struct Case {
        std::uint8_t attribute;
        bool bold, underline, blink;
        int fg, bg;
    };
    const Case cases[] = {
        {7, false, false, false, 7, 0},   {15, true, false, false, 15, 0}, {112, false, false, false, 0, 7},
        {240, false, false, true, 0, 7},  {143, true, false, true, 15, 0}, {9, true, true, false, 15, 0},
        {1, false, true, false, 7, 0},
    };
    // Console, renderer and screen are made anew for each case, so every render is a first one and
    // no look carries over from the case before.
    for (const Case& k : cases) {
        test::InMemoryConsole c;
        writeDirect(c, 0, "M", 3, 3, k.attribute);
        Renderer r(xterm(), ColourMode::Monochrome);
        VtermScreen screen(25, 80);
        screen.feed(r.render(c.state()));
        const auto cell = screen.cell(3, 3);
        // The cast makes the message print the attribute as a number, since a std::uint8_t would
        // go to the stream as a character.
        EXPECT_EQ(cell.bold, k.bold) << int(k.attribute);
        EXPECT_EQ(cell.underline, k.underline) << int(k.attribute);
        EXPECT_EQ(cell.blink, k.blink) << int(k.attribute);
        EXPECT_EQ(cell.foreground.index, k.fg) << int(k.attribute);
        EXPECT_EQ(cell.background.index, k.bg) << int(k.attribute);
    }
}

// The renderer remembers what it last sent and compares the console with that. The second call
// with an unchanged state therefore returns an empty string, and a later change costs only its own
// cells.
TEST(Renderer, OnlyChangedCellsAreSentAgain) {
    test::InMemoryConsole c;
    c.clearScreen();
    c.setCursor(10, 10);
    c.writeText("hello");
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(r.render(c.state()), "") << "nothing changed, nothing sent";
    // Column 11 is the "e" of "hello", which began in column 10. Writing "a" there leaves the
    // console's cursor in column 12, and the terminal's cursor has to end up there too.
    c.setCursor(10, 11);
    c.writeText("a");
    const std::string second = r.render(c.state());
    // An address such as ESC [10;11H takes 8 bytes and the letter one, so 16 leaves some room,
    // while sending the word or the row again with its colours would go over it.
    EXPECT_LT(second.size(), 16u) << "one cell and a cursor move";
    // These bytes only make sense on a screen that took the first ones, so the same emulator is
    // fed again.
    screen.feed(second);
    EXPECT_EQ(screen.rowText(10, 10, 14), "hallo");
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorColumn(), 12);
}

// The console is not cleared here, so apart from the three frame cells no cell counts as written.
// The renderer has to step around the others, since a blank sent for them would wipe the text
// already on the terminal.
TEST(Renderer, CellsTheProgramNeverWroteKeepWhatTheTerminalShowed) {
    VtermScreen screen(25, 80);
    // The old contents go in before the renderer is used: a "q" in the middle of the screen, and
    // text in the first columns of row 3.
    screen.feed("\x1b[17;50Hq\x1b[3;1Hshell text");
    test::InMemoryConsole c;
    writeDirect(c, 0, "\xC9\xCD\xBB", 1, 1, 79);
    c.setCursor(22, 1);
    Renderer r(xterm(), ColourMode::Ansi16);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(17, 50, 50), "q");
    EXPECT_EQ(screen.rowText(3, 1, 10), "shell text");
    EXPECT_EQ(screen.rowText(1, 1, 3), "╔═╗");
    EXPECT_EQ(screen.cursorRow(), 22);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

// On a terminal with automatic margins, a glyph in the bottom right corner can push the whole
// screen up a row. "top" in row 1 is the witness: after a scroll it would be gone from there and
// "Z" would stand in row 24.
TEST(Renderer, TheLastCellNeverScrollsTheTerminal) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "top", 1, 1, 7);
    writeDirect(c, 0, "Z", 25, 80, 15);
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(1, 1, 3), "top");
    EXPECT_EQ(screen.rowText(25, 80, 80), "Z");
}

TEST(Renderer, Cp437GlyphsIncludingTheControlCodes) {
    test::InMemoryConsole c;
    // Bytes 0x01, 0x1B and 0x7F are pictures on the PC but controls on a terminal. Sent raw, 0x1B
    // would start an escape sequence and swallow what follows, so each has to go out as its
    // Unicode glyph.
    writeDirect(c, 0, std::string("\x01\x1b\x7f\xAF\xB9\xBA\xC4\xDB", 8), 1, 1, 7);
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(1, 1, 8), "☺←⌂»╣║─█");
}

// After invalidate the renderer may no longer rely on what it sent before. The console was cleared
// first, so all 2000 cells count as written and the repaint has to cover each of them.
TEST(Renderer, ARepaintAfterInvalidateSendsEveryCell) {
    test::InMemoryConsole c;
    c.clearScreen();
    c.setColours(1, 4);
    // The third argument of 0 hides the cursor, which the last check of this test looks for on the
    // repainted screen.
    c.setCursor(5, 5, 0);
    c.writeText("text");
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen first(25, 80);
    first.feed(r.render(c.state()));
    r.invalidate(Renderer::Beyond::AsItWas);
    // The repaint goes to a second emulator that never saw the first bytes and has other text on
    // it. A renderer that still skipped cells it believed to be right would leave that text
    // showing.
    VtermScreen fresh(25, 80);
    fresh.feed("garbage everywhere");
    fresh.feed(r.render(c.state()));
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            ASSERT_TRUE(fresh.shows(row, col, cp437ToUnicode(c.state().character(row, col)),
                                    c.state().attribute(row, col)))
                << row << "," << col;
        }
    }
    EXPECT_EQ(fresh.rowText(1, 1, 7), "       ");
    EXPECT_EQ(fresh.rowText(5, 5, 8), "text");
    EXPECT_FALSE(fresh.cursorVisible());
}

// The leave sequence follows a render that left colours set and the cursor hidden. The "y" fed
// afterwards stands for whatever writes to the terminal next: it has to appear in the default
// foreground, right behind the "x" in column 40.
TEST(Renderer, LeavingResetsTheColoursAndShowsTheCursor) {
    test::InMemoryConsole c;
    c.setColours(14, 1);
    c.setCursor(12, 40, 0);
    c.writeText("x");
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_FALSE(screen.cursorVisible());
    screen.feed(r.leaveSequence(c.state(), true));
    screen.feed("y");
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_TRUE(screen.cell(12, 41).foreground.isDefault);
    EXPECT_EQ(screen.rowText(12, 40, 41), "xy");
}


// An xterm that cannot erase a given number of characters, so runs of blanks have to reach the
// screen by other means.
TerminalDescription withoutEch() {
    TerminalDescription t = xterm();
    t.eraseCharacters.clear();
    return t;
}

// Starts from the screen entry, which cannot switch its margins off, and takes away each way of
// inserting a character. That leaves no means of filling the last cell without the risk of a
// scroll.
TerminalDescription withoutRmamOrInsert() {
    TerminalDescription t = screen256();
    t.enterInsert.clear();
    t.exitInsert.clear();
    t.parmInsert.clear();
    t.insertCharacter.clear();
    return t;
}

// All three strings go, the character pairs as well as the switches into and out of the set. Used
// with asciiCharacters(), this leaves plain ASCII for lines.
TerminalDescription withoutLineDrawing() {
    TerminalDescription t = xterm();
    t.lineDrawingPairs.clear();
    t.enterLineDrawing.clear();
    t.exitLineDrawing.clear();
    return t;
}

// A screen like the suite's: a coloured background, a double-line frame,
// bright, blinking and reverse text, blocks, and the last cell written.
void drawSample(Console& c) {
    // Clearing in white on blue writes every cell, so the tests that use this sample can compare
    // the whole screen. Rows nothing else is drawn on, such as row 10, stay plain blue.
    c.setColours(15, 1);
    c.clearScreen();
    // The frame is 1 + 48 + 1 = 50 cells wide and covers columns 15 to 64. Long runs like this are
    // where repeating and line drawing come into play.
    writeDirect(c, 0, "\xC9" + std::string(48, '\xCD') + "\xBB", 1, 15, 9);
    for (int row = 2; row <= 8; ++row) {
        writeDirect(c, 0, "\xBA " + std::string(46, ' ') + " \xBA", row, 15, 9);
        // Black on cyan blanks over columns 17 to 62, inside the sides just drawn. The title in
        // row 3 has to be written after this loop, which would otherwise blank it.
        writeDirect(c, 0, std::string(46, ' '), row, 17, 48);
    }
    writeDirect(c, 0, "RVT PLUS - REELVAULT PLUS", 3, 28, 48);
    writeDirect(c, 0, "\xC8" + std::string(48, '\xCD') + "\xBC", 9, 15, 9);
    writeDirect(c, 0, "WARNING!", 11, 1, 143);
    writeDirect(c, 0, " #3 ", 12, 10, 0x70);
    writeDirect(c, 0, "Press [ENTER] to continue", 25, 1, 14);
    // The prompt before it is 25 characters long, so this block lands right behind it in column
    // 26. Attribute 143 is 128 + 15: blinking bright white on black.
    writeDirect(c, 0, "\xDB", 25, 26, 143);
    writeDirect(c, 0, std::string(30, ' '), 20, 1, 0x40);
    // Row 25, column 80 gets a glyph and colours of its own, so every first paint of the sample
    // has to deal with the last cell.
    writeDirect(c, 0, "Z", 25, 80, 0x4E);
    c.setCursor(1, 1, 0);
}

// One row of the parameter table. The description is kept as a function and built at each call,
// and look says how the attributes are expected to appear there, since eight colours or none
// cannot show all that sixteen can.
struct Terminal {
    const char* name;
    TerminalDescription (*description)();
    ColourMode mode;
    Look look;
};
// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// Terminal. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class OnEveryTerminal : public ::testing::TestWithParam<Terminal> {};

// Every cell of the screen as the PC shows the console's.
::testing::AssertionResult showsEveryCell(const VtermScreen& screen, const ConsoleState& state, const Terminal& t) {
    // Stops at the first cell that differs and names its place, so one wrong byte gives one
    // message and not up to 2000.
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (!screen.shows(row, column, cp437ToUnicode(state.character(row, column)), state.attribute(row, column),
                              t.look)) {
                return ::testing::AssertionFailure() << t.name << " row " << row << " column " << column;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Checks two things at once: the picture, on a terminal that already shows other text, and the
// means, in that each sequence sent has to come from the terminal's own description.
TEST_P(OnEveryTerminal, EveryCellShowsAsThePcShowsItWithTheEntrysSequencesOnly) {
    const Terminal& t = GetParam();
    const TerminalDescription description = t.description();
    test::InMemoryConsole c;
    drawSample(c);
    Renderer r(description, t.mode);
    VtermScreen screen(25, 80);
    screen.feed("garbage from before\x1b[12;40Hmore");
    const std::string bytes = r.render(c.state());
    screen.feed(bytes);
    ASSERT_TRUE(showsEveryCell(screen, c.state(), t));
    EXPECT_EQ(screen.rowText(1, 15, 17), "╔══") << "nothing scrolled";
    // The sample hides the cursor. A terminal whose description has no sequence for that has to go
    // on showing it, so the expected value follows from the description.
    EXPECT_EQ(screen.cursorVisible(), description.hideCursor.empty()) << "hidden where the terminal can hide it";
    // The leaving bytes are checked along with the render. They are asked for after it, because
    // they depend on what the renderer has switched on or off by then.
    const auto foreign = test::foreignSequences(bytes + r.leaveSequence(c.state(), true), description);
    for (const auto& s : foreign) ADD_FAILURE() << t.name << " has no " << test::readable(s);
}

TEST_P(OnEveryTerminal, ChangesAfterTheFirstScreenShowToo) {
    const Terminal& t = GetParam();
    test::InMemoryConsole c;
    drawSample(c);
    Renderer r(t.description(), t.mode);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    // These changes hit the hard places: blanks in the middle of the title, which began in column
    // 28, then both of the last two cells of the bottom row, and a short run of line glyphs over
    // plain blanks.
    writeDirect(c, 0, std::string(20, ' '), 3, 30, 0x1F);
    writeDirect(c, 0, "ab", 25, 79, 0x2F);
    writeDirect(c, 0, std::string(3, '\xCD'), 5, 20, 0x4E);
    // The cursor was hidden by the sample. A third argument of 1 shows it again, so the second
    // render has to bring it back as well as place it.
    c.setCursor(22, 1, 1);
    screen.feed(r.render(c.state()));
    ASSERT_TRUE(showsEveryCell(screen, c.state(), t));
    EXPECT_EQ(screen.cursorRow(), 22);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_TRUE(screen.cursorVisible());
}

// The window made larger while the program waits: what was drawn for the
// size before may have run on past the 80th column (the terminal took the
// new size before the bytes). The repaint leaves nothing beyond the screen.
TEST_P(OnEveryTerminal, AWindowMadeLargerShowsNothingBeyondTheScreen) {
    // The emulator has 30 rows of 100 columns around a console of 25 by 80, so there is an area on
    // the right and one below that belong to no console cell.
    const Terminal& t = GetParam();
    test::InMemoryConsole c;
    drawSample(c);
    Renderer r(t.description(), t.mode);
    VtermScreen screen(30, 100);
    screen.feed(r.render(c.state()));
    screen.feed("\x1b[5;81Hrun on\x1b[27;1Hbelow");
    // The renderer learns the new width before it repaints. Beyond::Unknown then says that the
    // area outside the screen may hold anything, so the repaint has to blank it, both in row 5
    // from column 81 and in row 27.
    r.followWindowWidth(100);
    r.invalidate(Renderer::Beyond::Unknown);
    const std::string bytes = r.render(c.state());
    screen.feed(bytes);
    ASSERT_TRUE(showsEveryCell(screen, c.state(), t));
    for (int row = 1; row <= 25; ++row) {
        // Searching for the first character that is not a blank gives npos when there is none,
        // which is how an empty stretch is recognised here and in the rows below.
        EXPECT_EQ(screen.rowText(row, 81).find_first_not_of(' '), std::string::npos) << t.name << " row " << row;
    }
    for (int row = 26; row <= 30; ++row) {
        EXPECT_EQ(screen.rowText(row).find_first_not_of(' '), std::string::npos) << t.name << " row " << row;
    }
    for (const auto& s : test::foreignSequences(bytes, t.description())) {
        ADD_FAILURE() << t.name << " has no " << test::readable(s);
    }
}

// Each TEST_P above runs once per row, so three tests over five terminals give fifteen. The rows
// differ in what the renderer has to work around: missing margins control, eight colours, no
// colours, no counted erase.
INSTANTIATE_TEST_SUITE_P(
    Terminals, OnEveryTerminal,
    ::testing::Values(Terminal{"xterm", xterm, ColourMode::Ansi16, Look::Colours},
                      Terminal{"screen", screen256, ColourMode::Ansi16, Look::Colours},
                      Terminal{"linux", linuxConsole, ColourMode::Ansi16, Look::EightColours},
                      Terminal{"vt100", vt100, ColourMode::Monochrome, Look::Monochrome},
                      Terminal{"noEch", withoutEch, ColourMode::Ansi16, Look::Colours}));

// Where a terminal does not keep the current background when erasing, erased cells fall back to
// its default colour. On the sample's blue screen that would show as holes, so on such terminals
// blanks have to be written out.
TEST(RendererErasing, OnlyWhereTheTerminalKeepsTheColour) {
    test::InMemoryConsole c;
    drawSample(c);
    for (auto make : {screen256, withoutRmamOrInsert}) {
        Renderer r(make(), ColourMode::Ansi16);
        const std::string bytes = r.render(c.state());
        for (const auto& s : test::controlSequences(bytes)) {
            const char final = s.back();
            // The final letters J, K and X erase the display, the line and a number of characters.
            // The test on the second character limits this to sequences that begin with ESC [, as
            // other kinds may end in the same letters.
            EXPECT_FALSE(s.size() > 2 && s[1] == '[' && (final == 'J' || final == 'K' || final == 'X'))
                << "an erase without bce: " << test::readable(s);
        }
    }
    // Where it does, erasing saves bytes.
    Renderer withBce(xterm(), ColourMode::Ansi16);
    Renderer withoutBce(screen256(), ColourMode::Ansi16);
    EXPECT_LT(withBce.render(c.state()).size(), withoutBce.render(c.state()).size());
}

// Blanks in the default look may be erased even without background erasing, because the terminal's
// default is the colour wanted. One clear replaces 1999 blanks, and an address and the "x" follow,
// which fits well within 40 bytes.
TEST(RendererErasing, ATerminalWithoutColoursErasesTheBlanksOfTheDefaultLook) {
    test::InMemoryConsole c;
    c.clearScreen();
    writeDirect(c, 0, "x", 12, 40, 7);
    Renderer r(vt100(), ColourMode::Monochrome);
    const std::string bytes = r.render(c.state());
    EXPECT_NE(bytes.find("\x1b[H\x1b[J"), std::string::npos) << "the screen cleared: " << test::readable(bytes);
    EXPECT_LT(bytes.size(), 40u);
}

// Column 80 can be filled without writing in it: a glyph inserted in column 79 pushes the one
// standing there to the right. The first block has a terminal that can insert, the second one that
// can do neither.
TEST(RendererLastCell, WithoutRmamItIsInsertedAndWithoutInsertingLeftUnwritten) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "top", 1, 1, 7);
    writeDirect(c, 0, "yZ", 25, 79, 0x1E);
    {
        Renderer r(screen256(), ColourMode::Ansi16);
        VtermScreen screen(25, 80);
        screen.feed(r.render(c.state()));
        EXPECT_EQ(screen.rowText(1, 1, 3), "top");
        EXPECT_TRUE(screen.shows(25, 79, U'y', 0x1E));
        EXPECT_TRUE(screen.shows(25, 80, U'Z', 0x1E));
    }
    {
        Renderer r(withoutRmamOrInsert(), ColourMode::Ansi16);
        VtermScreen screen(25, 80);
        screen.feed(r.render(c.state()));
        EXPECT_EQ(screen.rowText(1, 1, 3), "top") << "nothing scrolled";
        EXPECT_TRUE(screen.shows(25, 79, U'y', 0x1E));
        // Leaving this cell blank is the accepted loss. Writing the "Z" could scroll the screen
        // and cost all of row 1, which the check on "top" guards.
        EXPECT_EQ(screen.rowText(25, 80, 80), " ") << "the one cell that cannot be written";
    }
}

// PC colour 14 is 8 + 6, so on eight colours it becomes brown, ANSI 3, with bold for the 8.
// Attribute 0x19 is light blue on blue: both sides become ANSI 4, and bold alone still tells the
// letter from its background.
TEST(RendererColours, EightColoursShowBrightAsBoldAndNoneShowTheMonochromeLook) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "Y", 1, 1, 14);    // yellow: bold brown
    writeDirect(c, 0, "b", 1, 2, 0x19);  // light blue on blue
    Renderer eight(linuxConsole(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    const std::string bytes = eight.render(c.state());
    screen.feed(bytes);
    EXPECT_EQ(screen.cell(1, 1).foreground.index, 3);
    EXPECT_TRUE(screen.cell(1, 1).bold);
    EXPECT_EQ(screen.cell(1, 2).foreground.index, 4);
    // Bright foregrounds are numbered 90 to 97, so this start of a sequence would give one away.
    EXPECT_EQ(bytes.find("\x1b[9"), std::string::npos) << "no bright colours the entry lacks";

    Renderer none(vt100(), ColourMode::Monochrome);
    const std::string plain = none.render(c.state());
    for (const auto& s : test::controlSequences(plain)) {
        // Foreground colours are numbered from 30, so a 3 marks one. The text stands in row 1,
        // columns 1 and 2, whose addresses hold no 3; moving it could make this check fail without
        // any colour sent.
        EXPECT_EQ(s.find("3"), std::string::npos) << "a colour on a terminal without colours: " << test::readable(s);
    }
    // Terminal descriptions write padding as $<n>. Nothing on this console contains a dollar sign,
    // so one in the bytes could only be padding sent as text.
    EXPECT_EQ(plain.find('$'), std::string::npos) << "padding is dropped";
}

TEST(RendererColours, TwentyFourBitColourOnlyWhereTheTerminalHasColoursToSpare) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "B", 1, 1, 6 + 16 * 1);  // brown on blue
    // COLORTERM asks for it; an eight-colour terminal still gets its eight.
    Renderer eight(linuxConsole(), ColourMode::TrueColour);
    // The depth comes from the terminal as well as the mode: asking for 24-bit colour does not
    // raise a terminal of eight above what it has.
    EXPECT_EQ(eight.depth(), ColourDepth::Eight);
    EXPECT_EQ(eight.render(c.state()).find("38;2"), std::string::npos);
    // A direct-colour entry takes the 24-bit value in setaf itself.
    TerminalDescription direct = xterm();
    direct.directColour = true;
    direct.colours = 1 << 24;
    // Values below 8 are sent as palette numbers, larger ones split into three bytes. Brown,
    // 0xAA5500, gives 170 by the division by 65536, 85 by the one by 256 with the mask, and 0 from
    // the low byte. Blue, 0x0000AA, is 170, which is not below 8, so it becomes 0, 0 and 170.
    direct.setForeground = "\x1b[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%dm";
    direct.setBackground = "\x1b[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%dm";
    // The mode asks for 16 colours only, yet the bytes carry RGB values, because this entry's own
    // colour strings take nothing else beyond the first eight.
    Renderer rgb(direct, ColourMode::Ansi16);
    const std::string bytes = rgb.render(c.state());
    EXPECT_NE(bytes.find("\x1b[38:2::170:85:0m"), std::string::npos) << test::readable(bytes);
    EXPECT_NE(bytes.find("\x1b[48:2::0:0:170m"), std::string::npos) << test::readable(bytes);
}

// The full block where no character shows one: a blank in reverse video,
// whose background is the block's colour.
void expectBlockAsReverseBlank(const VtermScreen& screen, int row, int column, int pcColour) {
    const test::ShownCell cell = screen.cell(row, column);
    EXPECT_EQ(cell.glyph, U' ') << "row " << row << " column " << column;
    EXPECT_TRUE(cell.reverse) << "row " << row << " column " << column;
    // asSeen gives the colours after reverse video is applied, so the background compared is the
    // one on the glass and not the one stored in the cell.
    EXPECT_TRUE(screen.looksLikePcColour(test::asSeen(cell).background, pcColour)) << "row " << row << " column " << column;
}

TEST(RendererCharacters, OutsideUtf8TheLinesGoThroughTheLineDrawingSet) {
    test::InMemoryConsole c;
    drawSample(c);
    Renderer r(xterm(), ColourMode::Ansi16, asciiCharacters());
    const std::string bytes = r.render(c.state());
    // The cast is needed because char may be signed. A byte such as 0xC4 would then be negative
    // and pass as less than 0x80.
    for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80) << "a byte the C locale cannot show";
    VtermScreen screen(25, 80);
    screen.feed(bytes);
    EXPECT_EQ(screen.rowText(1, 15, 17), "┌──") << "a double line shown as the single one";
    EXPECT_EQ(screen.rowText(2, 15, 15), "│");
    EXPECT_EQ(screen.rowText(3, 28, 35), "RVT PLUS") << "text after the lines in the normal set";
    expectBlockAsReverseBlank(screen, 25, 26, 15);  // xterm's line-drawing set has no block
    EXPECT_EQ(screen.rowText(25, 1, 5), "Press");
}

// A run of blocks is written, never erased as blanks, up to the last cell;
// a block in a light attribute is the dark blank.
TEST(RendererCharacters, BlocksOutsideUtf8AreReverseBlanksInEveryPlace) {
    test::InMemoryConsole c;
    // Six blocks from column 75 reach column 80 of the bottom row, so the run includes the last
    // cell and its special handling.
    writeDirect(c, 0, std::string(6, '\xDB'), 25, 75, 0x0E);
    // A block shows its foreground. In 0x70 that is black, so the reversed blank has to look black
    // although the attribute's background is light grey.
    writeDirect(c, 0, "\xDB\xDB", 6, 1, 0x70);
    writeDirect(c, 0, "\xDB", 6, 80, 0x07);
    Renderer r(xterm(), ColourMode::Ansi16, asciiCharacters());
    const std::string bytes = r.render(c.state());
    VtermScreen screen(25, 80);
    screen.feed(bytes);
    for (int column = 75; column <= 80; ++column) expectBlockAsReverseBlank(screen, 25, column, 14);
    expectBlockAsReverseBlank(screen, 6, 1, 0);
    expectBlockAsReverseBlank(screen, 6, 2, 0);
    expectBlockAsReverseBlank(screen, 6, 80, 7);
    // Reverse video has to be switched off after the run, or it would spread to the cells that
    // follow.
    EXPECT_FALSE(screen.cell(6, 3).reverse) << "the blank after the blocks is no block";
}

// With neither UTF-8 nor a line-drawing set, corners become "+", level lines "-" and upright ones
// "|". The block still needs no glyph, as a reversed blank shows it.
TEST(RendererCharacters, WithoutALineDrawingSetTheNearestAscii) {
    test::InMemoryConsole c;
    drawSample(c);
    Renderer r(withoutLineDrawing(), ColourMode::Ansi16, asciiCharacters());
    const std::string bytes = r.render(c.state());
    for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
    VtermScreen screen(25, 80);
    screen.feed(bytes);
    EXPECT_EQ(screen.rowText(1, 15, 17), "+--");
    EXPECT_EQ(screen.rowText(2, 15, 15), "|");
    expectBlockAsReverseBlank(screen, 25, 26, 15);
}

TEST(RendererCharacters, ALatin1LocaleGetsTheLettersItHas) {
    LocaleCharacters latin1 = asciiCharacters();
    // The table is indexed by the console's character code, so it has to reach 256 entries before
    // 0x82 and 0xAF are set. Entries left empty fall back to ASCII, which is why the alpha, 0xE0,
    // is expected as "a".
    latin1.narrow.resize(256);
    latin1.narrow[0x82] = "\xE9";  // é
    latin1.narrow[0xAF] = "\xBB";  // »
    test::InMemoryConsole c;
    writeDirect(c, 0, "caf\x82 \xAF \xE0", 1, 1, 7);  // café » α
    Renderer r(withoutLineDrawing(), ColourMode::Ansi16, latin1);
    const std::string bytes = r.render(c.state());
    EXPECT_NE(bytes.find("caf\xE9 \xBB a"), std::string::npos) << test::readable(bytes);
}

// A glyph's bytes are kept in the glyph: a multibyte locale's four (as
// GB18030 gives) go out whole, and bytes beyond the room (no character set
// has them) give way to the nearest ASCII rather than go out cut short.
TEST(RendererCharacters, AMultibyteLocaleGetsItsBytesWholeOrTheNearestAscii) {
    LocaleCharacters multibyte = asciiCharacters();
    multibyte.narrow.resize(256);
    multibyte.narrow[0x82] = "\x81\x30\x86\x30";  // é in four bytes
    // Seven bytes, against the four of the entry above. The expected text ends in a plain "a", so
    // none of the seven may appear, not even the first few.
    multibyte.narrow[0xE0] = "\x81\x30\x86\x30\x81\x30\x86";  // α, longer than any character set
    test::InMemoryConsole c;
    writeDirect(c, 0, "caf\x82 \xE0", 1, 1, 7);
    Renderer r(withoutLineDrawing(), ColourMode::Ansi16, multibyte);
    const std::string bytes = r.render(c.state());
    EXPECT_NE(bytes.find("caf\x81\x30\x86\x30 a"), std::string::npos) << test::readable(bytes);
}

// Without cursor movement a changed screen cannot be patched in place. One changed row therefore
// sends all 25 lines again, while an unchanged screen sends nothing.
TEST(PlainOutput, TwentyFiveLinesWithoutAnyControlSequence) {
    test::InMemoryConsole c;
    drawSample(c);
    PlainRenderer r(asciiCharacters());
    const std::string first = r.render(c.state());
    EXPECT_EQ(first.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 25);
    // The frame's top ends in column 64, and the line has to end there too: 14 blanks, a corner,
    // 48 dashes and a corner, with the 16 blanks up to column 80 left out.
    EXPECT_EQ(first.substr(0, first.find('\n')), std::string(14, ' ') + "+" + std::string(48, '-') + "+");
    EXPECT_EQ(r.render(c.state()), "") << "an unchanged screen is not written again";
    // Row 14 is blank in the sample, so the new line holds this word and nothing else.
    writeDirect(c, 0, "changed", 14, 1, 7);
    const std::string second = r.render(c.state());
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 25);
    EXPECT_NE(second.find("\nchanged\n"), std::string::npos) << "trailing blanks dropped";
    EXPECT_EQ(r.leaveSequence(c.state(), true), "");

    // Made without a character table, the plain renderer writes UTF-8, so the same frame comes out
    // with its double lines.
    PlainRenderer utf8;
    EXPECT_NE(utf8.render(c.state()).find("╔═"), std::string::npos);
}

// The bytes of a render on a fresh terminal, and what libvterm makes of them.
struct Rendered {
    std::string bytes;
    std::unique_ptr<VtermScreen> screen;
};

// The renderer ends with this call, so what is returned is always a first paint in 16 colours. The
// screen is owned by the result and lives as long as it does.
Rendered renderOnce(const TerminalDescription& terminal, const ConsoleState& state) {
    Renderer r(terminal, ColourMode::Ansi16);
    Rendered out{r.render(state), std::make_unique<VtermScreen>(25, 80)};
    out.screen->feed(out.bytes);
    return out;
}

// Counts matches that do not overlap, since the search goes on behind each one: "aa" is found
// twice in "aaaa". The part has to hold at least one character, or the search would not move on.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// An entry whose rep takes the count first: the character is not the
// first thing it sends, so only a one-byte glyph can be passed to it.
TerminalDescription withCountFirstRep() {
    TerminalDescription t = xterm();
    // The second parameter is the count and the first the character's code, so 20 times "x"
    // becomes ESC [20;120~. A line glyph has no one-byte code to pass here.
    t.repeatCharacter = "\x1b[%p2%d;%p1%d~";
    return t;
}

// With xterm's way the glyph is written once and then repeated, so any glyph will do: 48 lines are
// one and a repeat of 47, 20 letters one and a repeat of 19.
TEST(RendererRepeats, AnyGlyphIsRepeatedWhereTheEntryRepeatsTheCharacterItWrites) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "\xC9" + std::string(48, '\xCD') + "\xBB", 3, 10, 0x1F);
    writeDirect(c, 0, std::string(20, 'x'), 4, 10, 0x1F);
    // Written out, two double lines are 2 x 3 = 6 bytes; one of them and ESC [1b would be 7. A run
    // this short is therefore not repeated.
    writeDirect(c, 0, "\xCD\xCD", 5, 10, 0x1F);
    // A null doubleLines or letters means that the run has to be written out in full. Where
    // decoded is false the emulator ignores the repeat, so row 4 is checked by its bytes only.
    const struct {
        const char* name;
        TerminalDescription (*description)();
        const char* doubleLines;  // the bytes of row 3's run of 48 double lines
        const char* letters;      // the bytes of row 4's run of 20 x
        bool decoded;             // libvterm knows the entry's rep
    } kCases[] = {
        {"xterm", xterm, "═\x1b[47b", "x\x1b[19b", true},
        {"count first", withCountFirstRep, nullptr, "\x1b[20;120~", false},
        {"no rep", screen256, nullptr, nullptr, true},
    };
    for (const auto& k : kCases) {
        const Rendered out = renderOnce(k.description(), c.state());
        // The expected row is built in a loop because the line glyph is three bytes in UTF-8,
        // which std::string(48, ...) cannot repeat.
        EXPECT_EQ(out.screen->rowText(3, 10, 59), "╔" + [] {
            std::string lines;
            for (int i = 0; i < 48; ++i) lines += "═";
            return lines;
        }() + "╗") << k.name;
        if (k.decoded) {
            EXPECT_EQ(out.screen->rowText(4, 10, 29), std::string(20, 'x')) << k.name;
        }
        EXPECT_EQ(out.screen->rowText(5, 10, 11), "══") << k.name;
        if (k.doubleLines) {
            EXPECT_NE(out.bytes.find(k.doubleLines), std::string::npos) << k.name << ": " << test::readable(out.bytes);
        } else {
            // The 50 are the 48 of row 3 and the two of row 5.
            EXPECT_EQ(occurrences(out.bytes, "═"), 50u) << k.name << ": each double line written";
        }
        if (k.letters) {
            EXPECT_NE(out.bytes.find(k.letters), std::string::npos) << k.name << ": " << test::readable(out.bytes);
        } else {
            EXPECT_NE(out.bytes.find(std::string(20, 'x')), std::string::npos) << k.name;
        }
    }
    // Two double lines are fewer bytes written than repeated.
    EXPECT_NE(renderOnce(xterm(), c.state()).bytes.find("══"), std::string::npos);
}

// A blank shows its background only, so a change of foreground alone needs no bytes. This saves a
// colour change on both sides of each gap between fields.
TEST(RendererBlanks, AreComparedByWhatTheyShow) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "Name:" + std::string(30, ' ') + "Date:", 5, 1, 0x1E);
    // The gap covers columns 6 to 35 between the two yellow labels. Its white foreground would be
    // sent as 97, which the check below looks for.
    writeDirect(c, 0, std::string(30, ' '), 5, 6, 0x1F);  // white on blue: the same blue
    Renderer r(screen256(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    const std::string first = r.render(c.state());
    screen.feed(first);
    EXPECT_EQ(occurrences(first, "\x1b[97"), 0u) << "the blanks need no foreground of their own: " << test::readable(first);
    EXPECT_NE(first.find("Name:" + std::string(30, ' ') + "Date:"), std::string::npos) << test::readable(first);
    for (int column = 1; column <= 40; ++column) {
        EXPECT_TRUE(screen.shows(5, column, cp437ToUnicode(c.state().character(5, column)), c.state().attribute(5, column)))
            << column;
    }
    // A blank's foreground changed: nothing to send. Its background changed: sent.
    writeDirect(c, 0, std::string(30, ' '), 5, 6, 0x1A);
    EXPECT_EQ(r.render(c.state()), "");
    writeDirect(c, 0, std::string(30, ' '), 5, 6, 0x4F);
    screen.feed(r.render(c.state()));
    // Columns 6 and 35 are the two ends of the 30 blanks, so a run sent one cell short at either
    // end would be noticed.
    EXPECT_TRUE(screen.shows(5, 6, U' ', 0x4F));
    EXPECT_TRUE(screen.shows(5, 35, U' ', 0x4F));
    // Underlined and reversed blanks show their foreground: kept apart.
    const Pen plain{}, reversed{.reverse = true}, underlined{.underline = true};
    // 0x1E and 0x9F share the blue background and differ in foreground and blink, neither of which
    // shows on a blank. 0x2E in the next line has another background.
    EXPECT_TRUE(blanksLookAlike(penFor(0x1E, ColourMode::Ansi16, xterm()), penFor(0x9F, ColourMode::Ansi16, xterm())));
    EXPECT_FALSE(blanksLookAlike(penFor(0x1E, ColourMode::Ansi16, xterm()), penFor(0x2E, ColourMode::Ansi16, xterm())));
    EXPECT_FALSE(blanksLookAlike(plain, reversed));
    EXPECT_FALSE(blanksLookAlike(plain, underlined));
    // An underline is drawn in the foreground colour, so two underlined blanks that differ in that
    // colour do not look alike.
    Pen underlinedRed = underlined;
    underlinedRed.foreground = {TerminalColour::Kind::Indexed, 1};
    EXPECT_FALSE(blanksLookAlike(underlined, underlinedRed));
}

// Two renditions become one by joining their numbers with a semicolon, which saves the second
// introducer. This is right only if each string is a single ESC [ numbers m; the other rows of the
// table break that in one way each and have to be refused.
TEST(RendererColours, ForegroundAndBackgroundGoInOneRenditionWhereEachIsOne) {
    const struct {
        const char* foreground;
        const char* background;
        const char* merged;  // nullptr: none
    } kCases[] = {
        {"\x1b[33m", "\x1b[44m", "\x1b[33;44m"},
        {"\x1b[38;5;202m", "\x1b[48;5;17m", "\x1b[38;5;202;48;5;17m"},
        {"\x1b[93m", "\x1b[104m", "\x1b[93;104m"},
        {"\x1b[33m\x1b[1m", "\x1b[44m", nullptr},  // two sequences
        {"\x1b(B\x1b[33m", "\x1b[44m", nullptr},
        {"\x1b[m", "\x1b[44m", nullptr},            // no numbers: a reset
        {"\x1b[;33m", "\x1b[44m", nullptr},
        {"\x1b[33:1m", "\x1b[44m", nullptr},
        {"\x1b[33h", "\x1b[44m", nullptr},
        {"", "\x1b[44m", nullptr},
    };
    for (const auto& k : kCases) {
        const auto merged = mergedRendition(k.foreground, k.background);
        if (k.merged) {
            EXPECT_EQ(merged, std::optional<std::string>(k.merged)) << test::readable(k.foreground);
        } else {
            EXPECT_FALSE(merged) << test::readable(k.foreground);
        }
    }
    test::InMemoryConsole c;
    writeDirect(c, 0, "Yellow on blue", 2, 2, 0x1E);
    const Rendered xtermOut = renderOnce(xterm(), c.state());
    EXPECT_NE(xtermOut.bytes.find("\x1b[93;44mYellow on blue"), std::string::npos) << test::readable(xtermOut.bytes);
    EXPECT_TRUE(xtermOut.screen->shows(2, 2, U'Y', 0x1E));
    // Where the entry's setaf is more than one rendition, both go out as it says.
    TerminalDescription twoPart = xterm();
    twoPart.setForeground = "\x1b[3%p1%dm\x1b[39;3%p1%dm";
    const Rendered twoPartOut = renderOnce(twoPart, c.state());
    // The expected bytes are made from the entry's own strings, foreground first and background
    // next, so the test holds whatever numbers the colours map to.
    const std::string separately = expand(twoPart.setForeground, terminalColourOfPc(14)) +
                                   expand(twoPart.setBackground, terminalColourOfPc(1)) + "Yellow";
    EXPECT_NE(twoPartOut.bytes.find(separately), std::string::npos) << test::readable(twoPartOut.bytes);
}

// A full row leaves the terminal about to wrap, so the next glyph lands in column 1 of the row
// below without any cursor move. The renderer makes use of that when the next row starts with
// something to send.
TEST(RendererWrap, GlyphsRunOnIntoTheNextRowWhereTheMarginsAreOn) {
    test::InMemoryConsole c;
    // 75 dashes and the five letters fill columns 1 to 80 exactly, so "left" in row 11 follows
    // directly and the bytes join up as "rightleft".
    writeDirect(c, 0, std::string(75, '-') + "right", 10, 1, 0x1E);
    writeDirect(c, 0, "left", 11, 1, 0x1E);
    // This ends in column 80 as well, but the next text starts in column 5. Where a terminal keeps
    // its cursor after the last column varies, so that move has to give row and column in full.
    writeDirect(c, 0, "end", 12, 78, 0x1E);
    writeDirect(c, 0, "far", 13, 5, 0x1E);
    // "right" wraps into "left" by the terminal itself, on GNU screen and
    // tmux, which cannot switch their margins off, and on xterm, whose
    // margins go off only for the last cell.
    for (const auto& k : {Terminal{"screen", screen256, ColourMode::Ansi16, Look::Colours},
                          Terminal{"xterm", xterm, ColourMode::Ansi16, Look::Colours}}) {
        const Rendered out = renderOnce(k.description(), c.state());
        EXPECT_NE(out.bytes.find("rightleft"), std::string::npos) << k.name << ": " << test::readable(out.bytes);
        EXPECT_EQ(out.bytes.find("\x1b[?7l"), std::string::npos) << k.name << ": no last cell, margins left on";
        EXPECT_EQ(out.screen->rowText(10, 76, 80), "right") << k.name;
        EXPECT_EQ(out.screen->rowText(11, 1, 4), "left") << k.name;
        EXPECT_EQ(out.screen->rowText(12, 78, 80), "end") << k.name;
        EXPECT_EQ(out.screen->rowText(13, 1, 7), "    far") << k.name << ": a move after a row's end is addressed";
        EXPECT_EQ(out.screen->rowText(1, 1, 3), "   ") << k.name << ": nothing scrolled";
    }
    // A run repeated up to the row's end has its last two glyphs written
    // out, which then wrap: libvterm loses a glyph written into the last
    // column right after a repeat.
    test::InMemoryConsole dashes;
    // The 80 dashes go out as one written, 77 repeated and two written again: 1 + 77 + 2 = 80.
    writeDirect(dashes, 0, std::string(80, '-'), 10, 1, 0x1E);
    writeDirect(dashes, 0, "left", 11, 1, 0x1E);
    const Rendered afterRepeat = renderOnce(xterm(), dashes.state());
    EXPECT_NE(afterRepeat.bytes.find("-\x1b[77b--left"), std::string::npos) << test::readable(afterRepeat.bytes);
    EXPECT_EQ(afterRepeat.screen->rowText(10, 1, 80), std::string(80, '-'));
    EXPECT_EQ(afterRepeat.screen->rowText(11, 1, 4), "left");
}

// Follows the margins through their whole course: untouched while the last cell is not written,
// off when it is, on again when leaving, and not switched a second time.
TEST(RendererWrap, TheMarginsGoOffForTheLastCellAndComeBackOnLeaving) {
    test::InMemoryConsole c;
    std::string dashes;
    // Alternating characters fill all 80 columns of row 24 without a run to repeat, so the row
    // reaches its end by written glyphs and has to wrap into row 25.
    for (int i = 0; i < 40; ++i) dashes += "=-";
    writeDirect(c, 0, dashes, 24, 1, 0x1E);
    writeDirect(c, 0, "last row", 25, 1, 0x1E);
    Renderer r(xterm(), ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    const std::string first = r.render(c.state());
    screen.feed(first);
    EXPECT_NE(first.find("=-last row"), std::string::npos) << test::readable(first);
    // Only the text is looked at here and it is not fed to the screen, so the render that follows
    // still meets the terminal as the first one left it.
    EXPECT_EQ(r.leaveSequence(c.state(), true).find("\x1b[?7h"), std::string::npos) << "never switched off";
    writeDirect(c, 0, "Z", 25, 80, 0x4E);
    const std::string second = r.render(c.state());
    screen.feed(second);
    EXPECT_NE(second.find("\x1b[?7l"), std::string::npos) << test::readable(second);
    EXPECT_TRUE(screen.shows(25, 80, U'Z', 0x4E));
    EXPECT_EQ(screen.rowText(24, 1, 3), "=-=") << "nothing scrolled";
    const std::string leaving = r.leaveSequence(c.state(), true);
    EXPECT_NE(leaving.find("\x1b[?7h"), std::string::npos) << test::readable(leaving);
    // The call before also recorded that the margins are on, so asking again gives no second
    // switch.
    EXPECT_EQ(r.leaveSequence(c.state(), true).find("\x1b[?7h"), std::string::npos) << "on already";
}

// The sample writes every cell with colours of its own. If any were left to the terminal's
// defaults, it would show black on white here, a fault that cannot be seen on a dark terminal.
TEST(LightTheme, EveryCellShowsThePcColoursNotTheTerminals) {
    test::InMemoryConsole c;
    drawSample(c);
    for (auto make : {xterm, screen256, withoutEch}) {
        Renderer r(make(), ColourMode::Ansi16);
        VtermScreen screen(25, 80);
        screen.setDefaultColours(0x000000, 0xFFFFFF);  // black on white
        screen.feed(r.render(c.state()));
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const auto cell = screen.cell(row, column);
                ASSERT_FALSE(cell.background.isDefault || cell.foreground.isDefault) << row << "," << column;
                ASSERT_TRUE(screen.shows(row, column, cp437ToUnicode(c.state().character(row, column)),
                                         c.state().attribute(row, column)));
            }
        }
        // Cell (10, 1) holds nothing but the cleared background, so it is where a blank erased or
        // skipped in the wrong colour would show as white.
        EXPECT_NE(screen.shownColour(screen.cell(10, 1).background, false), 0xFFFFFFu) << "PC blue, not white";
    }
}

}  // namespace
}  // namespace rvt
