// The terminal's description as the terminfo library gives it.

#include <gtest/gtest.h>

#include "console/terminfo.h"

namespace rvt {
namespace {

TEST(Terminfo, EntriesGiveWhatTheRendererDecidesBy) {
    struct Case {
        const char* term;
        int colours;
        bool backColourErase, eraseCharacters, marginsOff, lineDrawing, xtermLike;
    };
    const Case cases[] = {
        {"xterm-256color", 256, true, true, true, true, true},
        {"screen-256color", 256, false, false, false, true, false},
        {"tmux-256color", 256, false, false, false, true, false},
        {"linux", 8, true, true, true, true, false},
        {"vt100", 0, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const auto entry = terminfoDescription(c.term);
        ASSERT_TRUE(entry) << c.term;
        EXPECT_TRUE(entry->addressesCursor()) << c.term;
        EXPECT_EQ(entry->colours, c.colours) << c.term;
        EXPECT_EQ(entry->backColourErase, c.backColourErase) << c.term;
        EXPECT_EQ(!entry->eraseCharacters.empty(), c.eraseCharacters) << c.term;
        EXPECT_EQ(!entry->marginsOff.empty(), c.marginsOff) << c.term;
        EXPECT_EQ(entry->lineDrawingCharacter('q').has_value(), c.lineDrawing) << c.term;
        EXPECT_EQ(entry->xtermLike, c.xtermLike) << c.term;
        EXPECT_TRUE(entry->automaticMargins) << c.term;
    }
}

TEST(Terminfo, DumbUnsetAndUnknownTerminals) {
    EXPECT_FALSE(describeTerminal(nullptr).addressesCursor());
    EXPECT_FALSE(describeTerminal("").addressesCursor());
    const TerminalDescription dumb = describeTerminal("dumb");
    EXPECT_FALSE(dumb.addressesCursor());
    EXPECT_EQ(dumb.bellSignal, "\a");

    const TerminalDescription unknown = describeTerminal("no-such-terminal-type");
    EXPECT_TRUE(unknown.addressesCursor());
    EXPECT_EQ(unknown.colours, 8);
    EXPECT_FALSE(unknown.backColourErase);
    EXPECT_TRUE(unknown.eraseCharacters.empty());
    EXPECT_EQ(unknown.name, "no-such-terminal-type");
    EXPECT_FALSE(terminfoDescription("../../etc/passwd")) << "a path is no terminal name";
}

TEST(Terminfo, ParametersAreFilledInAndPaddingDropped) {
    const auto vt100 = terminfoDescription("vt100");
    ASSERT_TRUE(vt100);
    EXPECT_EQ(expand(vt100->cursorAddress, 4, 9), "\x1b[5;10H");
    EXPECT_EQ(expand(vt100->clearScreen), "\x1b[H\x1b[J");
    const auto xterm = terminfoDescription("xterm-256color");
    ASSERT_TRUE(xterm);
    EXPECT_EQ(expand(xterm->setForeground, 9), "\x1b[91m");
    EXPECT_EQ(expand(xterm->setBackground, 4), "\x1b[44m");
    EXPECT_EQ(expand(xterm->repeatCharacter, 'x', 5), "x\x1b[4b");
}

}  // namespace
}  // namespace rvt
