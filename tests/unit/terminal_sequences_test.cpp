// The sequences the renderer sends, made from a terminal's description.

#include <gtest/gtest.h>

#include "terminal_sequences.h"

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

}  // namespace
}  // namespace rvt
