// The painter: the bytes that bring the terminal from what it shows to the
// state, for terminals described by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_described_terminals.h"
#include "painter.h"
#include "sequence_audit.h"

namespace rvt {
namespace {

using namespace test::terminals;

// An xterm whose cursor may not move in any rendition but its own (no msgr).
TerminalDescription xtermWithoutMsgr() {
    // The flag is changed on a local copy, so the cases that take xterm() itself still move the
    // cursor in whatever rendition is set.
    TerminalDescription t = xterm();
    t.movesInAttributes = false;
    return t;
}

// Row and column count from 1, and each byte of the text fills one cell. The attribute holds the
// background in its high digit and the foreground in its low one: 0x4E is bright yellow on red,
// sent as 93;41.
struct Written {
    int row, column;
    std::string text;
    std::uint8_t attribute;
};

// A screen of blanks in the PC's normal attribute, with the cursor at home.
ConsoleState blankScreen() {
    ConsoleState state;
    // Each cell takes two bytes, the glyph at 2 * i and its attribute at 2 * i + 1.
    for (std::size_t i = 0; i < kCellCount; ++i) {
        state.cells[2 * i] = ' ';
        state.cells[2 * i + 1] = 7;
    }
    state.owned.set();
    state.cursorPlaced = true;
    return state;
}

// Nothing here stops at the row's end, so the caller keeps the text inside its row: 40 characters
// from column 41 end exactly at column 80.
void write(ConsoleState& state, const Written& w) {
    for (std::size_t k = 0; k < w.text.size(); ++k) {
        const std::size_t i = cellIndex(w.row, w.column + static_cast<int>(k));
        state.cells[2 * i] = static_cast<std::uint8_t>(w.text[k]);
        state.cells[2 * i + 1] = w.attribute;
    }
}

// The bytes that paint the changes of `state` over what the painter knows.
std::string paintChanges(Painter& painter, const TerminalProfile& profile, const ConsoleState& state) {
    // The difference has to be taken before painting, because painting brings what the painter
    // knows up to `state`. A second call with the same state therefore finds nothing to send.
    const CellSet send = changedCells(state, painter.shown(), profile);
    std::string out;
    painter.paintChanges(out, state, send, send.count(), BeyondTheScreen::AsItWas);
    return out;
}

TEST(Painter, PaintsEachChangeTheShortestWayTheEntryHas) {
    // The expected bytes are exact, so a longer way to the same picture fails too. For 30 blanks
    // before "end", one blank and \x1b[29b take 6 bytes, while \x1b[30X and \x1b[41G take 10.
    // Where the margins cannot be turned off, Z is written in column 79, \b steps back onto it,
    // and a blank put in with insert mode on pushes it into column 80, so the cursor never writes
    // in the last cell.
    const struct {
        const char* what;
        TerminalDescription (*terminal)();
        std::vector<Written> writes;
        const char* bytes;
    } kCases[] = {
        {"a word: moved to, the pen set, the glyphs", xterm, {{10, 10, "hello", 7}},
         "\x1b[10;10H\x1b(B\x1b[m\x1b[37;40mhello"},
        {"without msgr the move goes in the terminal's own rendition", xtermWithoutMsgr, {{10, 10, "hi", 7}},
         "\x1b(B\x1b[m\x1b[10;10H\x1b[37;40mhi"},
        {"a run of one glyph is repeated", xterm, {{3, 1, std::string(20, 'x'), 7}},
         "\x1b[3d\x1b(B\x1b[m\x1b[37;40mx\x1b[19b"},
        {"blanks at a row's end are erased to the end", xterm, {{4, 41, std::string(40, ' '), 0x17}},
         "\x1b[4;41H\x1b(B\x1b[m\x1b[37;44m\x1b[K"},
        {"blanks repeated where the erase and the move past it are longer", xterm,
         {{4, 11, std::string(30, ' '), 0x17}, {4, 41, "end", 0x17}},
         "\x1b[4;11H\x1b(B\x1b[m\x1b[37;44m \x1b[29bend"},
        {"blanks erased without rep, then the move past them", linuxConsole,
         {{4, 11, std::string(30, ' '), 0x17}, {4, 41, "end", 0x17}},
         "\x1b[4;11H\x1b[m\x0f\x1b[37;44m\x1b[30X\x1b[41Gend"},  // the column address first of equals
        {"without bce the blanks are written", screen256, {{4, 11, std::string(5, ' '), 0x17}},
         "\x1b[4;11H\x1b[m\x0f\x1b[37;44m     "},
        {"eight colours: bright as bold in the base colour", linuxConsole, {{2, 2, "Y", 0x1E}},
         "\x1b[2;2H\x1b[m\x0f\x1b[1m\x1b[33;44mY"},
        {"the last cell: the margins off first", xterm, {{25, 80, "Z", 0x4E}},
         "\x1b[?7l\x1b[25;80H\x1b(B\x1b[m\x1b[93;41mZ"},
        {"the last cell without rmam: written before its neighbour, which is inserted", screen256,
         {{25, 80, "Z", 0x4E}},
         "\x1b[25;79H\x1b[m\x0f\x1b[93;41mZ\b\x1b[37;40m\x1b[4h \x1b[4l"},
    };
    for (const auto& k : kCases) {
        const TerminalDescription terminal = k.terminal();
        // The colour mode is the same for each case, so bold standing in for a bright colour comes
        // from the terminal's description alone.
        TerminalProfile profile(terminal, ColourMode::Ansi16);
        Painter painter(profile);
        ConsoleState state = blankScreen();
        // The blank screen is adopted before the case's text is written into the same state; the
        // other way round, the text would count as already shown and nothing would be painted.
        painter.adopt(state);
        for (const Written& w : k.writes) write(state, w);
        const std::string out = paintChanges(painter, profile, state);
        EXPECT_EQ(test::readable(out), test::readable(k.bytes)) << k.what;
        EXPECT_EQ(paintChanges(painter, profile, state), "") << k.what << ": shown now";
    }
}

// A whole screen is painted with and without clearing it first; the
// shorter stands, and what it leaves shown is what the painter knows.
TEST(Painter, AWholeScreenIsClearedFirstWhereThatIsShorter) {
    const TerminalDescription terminal = xterm();
    // In the blue case the clear goes out in the word's pen, 97;44, though the blanks are 0x17: a
    // blank shows only its background, so one pen serves both. In the other case the clear leaves
    // the cursor at home, and "Name" needs no move.
    const struct {
        const char* what;
        std::uint8_t background;  // the screen's blanks
        std::vector<Written> writes;
        const char* bytes;  // nullptr: no clear
    } kCases[] = {
        {"a blue screen with a word: cleared blue", 0x17, {{12, 39, "RVT", 0x1F}},
         "\x1b(B\x1b[m\x1b[97;44m\x1b[H\x1b[J\x1b[12;39HRVT"},
        {"a screen of text in the clear's blank: cleared, the text written", 0x07, {{1, 1, "Name", 7}},
         "\x1b(B\x1b[m\x1b[37;40m\x1b[H\x1b[JName"},
    };
    for (const auto& k : kCases) {
        TerminalProfile profile(terminal, ColourMode::Ansi16);
        Painter painter(profile);
        ConsoleState state;
        for (std::size_t i = 0; i < kCellCount; ++i) {
            state.cells[2 * i] = ' ';
            state.cells[2 * i + 1] = k.background;
        }
        state.owned.set();
        for (const Written& w : k.writes) write(state, w);
        // No screen was adopted here, so all cells are handed over as changed instead of a
        // difference being taken.
        CellSet every;
        every.set();
        std::string out;
        painter.paintChanges(out, state, every, kCellCount, BeyondTheScreen::AsItWas);
        EXPECT_EQ(test::readable(out), test::readable(k.bytes)) << k.what;
        EXPECT_EQ(paintChanges(painter, profile, state), "") << k.what << ": every cell known as shown";
    }
}

// A screen of many changes of pen gains nothing by a clear: painted
// without it, no clear goes out.
TEST(Painter, AScreenOfStripesIsPaintedWithoutAClear) {
    const TerminalDescription terminal = xterm();
    TerminalProfile profile(terminal, ColourMode::Ansi16);
    Painter painter(profile);
    ConsoleState state;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        state.cells[2 * i] = 'x';
        // Neighbouring cells never share a pen and none is blank, so after a clear every cell
        // would still have to be written.
        state.cells[2 * i + 1] = static_cast<std::uint8_t>(i % 2 ? 0x1F : 0x4E);
    }
    state.owned.set();
    CellSet every;
    every.set();
    std::string out;
    painter.paintChanges(out, state, every, kCellCount, BeyondTheScreen::AsItWas);
    // A clear can be spelt from the cursor on or for the whole screen, so both forms are looked
    // for.
    EXPECT_EQ(out.find("\x1b[J"), std::string::npos) << "no clear";
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "no clear";
    EXPECT_EQ(paintChanges(painter, profile, state), "");
}

TEST(Painter, HandsTheTerminalBackAndShowsANotice) {
    const TerminalDescription terminal = xterm();
    TerminalProfile profile(terminal, ColourMode::Ansi16);
    Painter painter(profile);
    ConsoleState state = blankScreen();
    painter.adopt(state);
    // This leaves a coloured pen behind, which leave() has to reset before the terminal is handed
    // back.
    write(state, {1, 1, "Z", 0x4E});
    state.row = 12;
    state.column = 40;
    state.cursorVisible = false;
    (void)paintChanges(painter, profile, state);
    // The three calls below share the painter's state, so their order matters: the cursor hidden
    // here is the one that leave() shows again.
    std::string placed;
    painter.placeCursor(placed, state);
    EXPECT_EQ(test::readable(placed), test::readable("\x1b[12;40H\x1b[?25l"));
    std::string left;
    painter.leave(left, state, ShowTheCursor::Always);
    EXPECT_EQ(test::readable(left), test::readable("\x1b(B\x1b[m\x1b[?12l\x1b[?25h")) << "margins were never off";
    std::string notice;
    // With a width of 10 the text is cut to the 9 characters "Make the ", which keeps the cursor
    // from wrapping at the edge.
    painter.notice(notice, "Make the window larger", 10);
    EXPECT_EQ(test::readable(notice), test::readable("\x1b(B\x1b[m\x1b[H\x1b[2JMake the "))
        << "short of the last column";
}

}  // namespace
}  // namespace rvt
