// The sequences the renderer sends, made from a terminal's description.

#include <gtest/gtest.h>

#include "terminal_sequences.h"
#include "terminfo.h"

namespace rvt {
namespace {

using T = TerminalDescription;

TerminalDescription paddedVt100() {
    TerminalDescription t;
    t.name = "vt100";
    t.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
    t.cursorHome = "\x1b[H$<5>";
    t.clearScreen = "\x1b[H\x1b[J$<50>";
    t.cursorDown = "\n";
    t.parmRight = "\x1b[%p1%dC";
    t.setForeground = "\x1b[3%p1%dm";
    t.repeatCharacter = "%p1%c\x1b[%p2%{1}%-%db";
    return t;
}

TEST(TerminalSequences, SendsTheCapabilitiesWithoutParametersWithoutTheirPadding) {
    const TerminalDescription raw = paddedVt100();
    const TerminalSequences sequences(raw, false);
    EXPECT_EQ(sequences[&T::cursorHome], "\x1b[H");
    EXPECT_EQ(sequences[&T::clearScreen], "\x1b[H\x1b[J");
    EXPECT_EQ(sequences[&T::cursorAddress], raw.cursorAddress) << "expanded only with its parameters";
    EXPECT_EQ(raw.cursorHome, "\x1b[H$<5>") << "the description stays what the entry says";
}

TEST(TerminalSequences, TakesNoLineFeedForTheWayDown) {
    EXPECT_EQ(TerminalSequences(paddedVt100(), false)[&T::cursorDown], "");
}

TEST(TerminalSequences, ExpandsPositionsCountsColoursAndRepeats) {
    TerminalSequences sequences(paddedVt100(), false);
    EXPECT_EQ(sequences.address(25, 80), "\x1b[25;80H");
    EXPECT_EQ(sequences.address(1, 1), "\x1b[1;1H");
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Right, 7), "\x1b[7C");
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Right, TerminalSequences::kCounts), "") << "beyond a row";
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Left, 3), "") << "the entry has no cub";
    EXPECT_EQ(sequences.colour({TerminalColour::Kind::Indexed, 4}, true), "\x1b[34m");
    EXPECT_EQ(sequences.colour({TerminalColour::Kind::Default, 0}, true), "");
    EXPECT_EQ(sequences.repeat('x', 5), "x\x1b[4b");
    EXPECT_EQ(sequences.repeatAfterGlyph(5), "\x1b[4b");
    EXPECT_EQ(sequences.address(25, 80), "\x1b[25;80H") << "the same the second time";
}

TEST(TerminalSequences, SendsTheExactPaletteInEcma48FormWhereTheEntryHasNone) {
    TerminalSequences withRgb(paddedVt100(), true);
    EXPECT_EQ(withRgb.colour({TerminalColour::Kind::Rgb, 0x0000AA}, false), "\x1b[48;2;0;0;170m");
    EXPECT_EQ(TerminalSequences(paddedVt100(), false)[&T::setRgbForeground], "");
}

// The lengths the renderer weighs its moves by are those of the bytes it
// sends: for every entry in use, every position and count on the screen,
// whether the capability has the plain form or is left to the library.
TEST(TerminalSequences, MeasuresEveryMoveAndEraseAsItsExpansion) {
    using Counted = TerminalSequences::Counted;
    int plainForms = 0;
    for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color", "screen", "linux", "vt100", "xterm",
                             "ansi", "vt220", "rxvt", "putty", "st-256color", "adm3a", "wy50"}) {
        const auto entry = terminfoDescription(term);
        if (!entry) continue;
        TerminalSequences sequences(*entry, false);
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                ASSERT_EQ(sequences.addressLength(row, column), sequences.address(row, column).size())
                    << term << " cup " << row << "," << column;
            }
        }
        for (int k = 0; k < static_cast<int>(Counted::Kinds); ++k) {
            const auto kind = static_cast<Counted>(k);
            for (int n = -1; n <= TerminalSequences::kCounts; ++n) {
                ASSERT_EQ(sequences.countedLength(kind, n), sequences.counted(kind, n).size()) << term << " " << k << " " << n;
            }
        }
        plainForms += expandPlainForm(entry->cursorAddress, 0, 0).has_value();
    }
    EXPECT_GT(plainForms, 0);
}

TEST(TerminalSequences, MeasuresEachFormOfACapability) {
    struct Case {
        const char* capability;
        int count;
    };
    const Case kCases[] = {
        {"\x1b[%p1%dC", 0},          {"\x1b[%p1%dC", 9},   {"\x1b[%p1%dC", 10},     {"\x1b[%i%p1%dG", 9},
        {"\x1b[%p1%d%%C$<5>", 80},   {"%i%i\x1b[%p1%dX", 8}, {"\x1b[%p1%d;%p1%dX", 7}, {"$<2*/>\x1b[%p1%dX", 3},
        {"\x1b=%p1%' '%+%c", 12},    {"\x1b[%p1%02dX", 5}, {"\x1b[%?%p1%{1}%>%t%p1%dX%;", 1},
        {"\x1b[%?%p1%{1}%>%t%p1%dX%;", 2},
    };
    for (const Case& k : kCases) {
        TerminalDescription t;
        t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
        t.parmRight = k.capability;
        TerminalSequences sequences(t, false);
        EXPECT_EQ(sequences.countedLength(TerminalSequences::Counted::Right, k.count),
                  expand(k.capability, k.count).size())
            << k.capability << " " << k.count;
    }
    TerminalDescription none;
    none.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    EXPECT_EQ(TerminalSequences(none, false).countedLength(TerminalSequences::Counted::Left, 3), 0u) << "no cub";
}

}  // namespace
}  // namespace rvt
