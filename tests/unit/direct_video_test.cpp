// The direct video writer on an in-memory screen.

#include <gtest/gtest.h>

#include "screenlib/direct_video.h"
#include "memory_device.h"

namespace rvt {
namespace {

// Writes text straight into the cell bytes, a character and an attribute for each cell, at offset
// (row - 1) * 160 + (column - 1) * 2; row 25, column 80 gives 3998. The tests then check what this
// skips: column limits, the cursor and the current colours.
TEST(WriteDirect, LandsAtTheByteOffsetOfItsRowAndColumn) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "\xC9", 1, 1, 31);
    EXPECT_EQ(c.state().cells[0], 201);
    EXPECT_EQ(c.state().cells[1], 31);
    writeDirect(c, 0, "z", 25, 80, 7);
    EXPECT_EQ(c.state().cells[3998], 'z');
    writeDirect(c, 0, "m", 12, 40, 7);
    EXPECT_EQ(c.state().cells[(12 - 1) * 160 + (40 - 1) * 2], 'm');
}

TEST(WriteDirect, NothingIsClippedAtColumn80) {
    test::InMemoryConsole c;
    writeDirect(c, 0, std::string(79, 'a') + "b", 1, 1, 7);
    EXPECT_EQ(c.state().character(1, 80), 'b');
    EXPECT_EQ(c.state().character(2, 1), ' ');
    // The 80 characters start at column 2, so the last one falls at offset 160, which is row 2,
    // column 1.
    writeDirect(c, 0, std::string(79, 'a') + "c", 1, 2, 7);
    EXPECT_EQ(c.state().character(2, 1), 'c');
}

TEST(WriteDirect, WritesNothingForABadPageOrAnEmptyText) {
    // Of the pages tried here besides 0, none may change the state, whether the number is
    // negative, small or too large.
    for (int page : {4, -1, 1, 3}) {
        test::InMemoryConsole c;
        const ConsoleState before = c.state();
        writeDirect(c, page, "text", 1, 1, 7);
        EXPECT_TRUE(c.state() == before) << "page " << page;
    }
    test::InMemoryConsole c;
    const ConsoleState before = c.state();
    writeDirect(c, 0, "", 5, 5, 7);
    EXPECT_TRUE(c.state() == before);
}

TEST(WriteDirect, OnlyTheAttributesLowByteCounts) {
    test::InMemoryConsole c;
    // 271 is 256 + 15, so 15 remains; -1 has its low eight bits set and gives 255.
    writeDirect(c, 0, "x", 1, 1, 271);
    EXPECT_EQ(c.state().attribute(1, 1), 15);
    writeDirect(c, 0, "y", 1, 2, -1);
    EXPECT_EQ(c.state().attribute(1, 2), 255);
}

TEST(WriteDirect, LeavesTheCursorAndColoursAlone) {
    test::InMemoryConsole c;
    c.setColours(3, 5);
    c.setCursor(7, 9, 0);
    const ConsoleState before = c.state();
    writeDirect(c, 0, "title", 7, 9, 48);
    EXPECT_EQ(c.state().row, before.row);
    EXPECT_EQ(c.state().column, before.column);
    EXPECT_EQ(c.state().foreground, 3);
    EXPECT_EQ(c.state().background, 5);
    EXPECT_FALSE(c.state().cursorVisible);
}

TEST(WriteDirect, ATextPastTheEndOfThePageStopsThere) {
    test::InMemoryConsole c;
    // Columns 78 to 80 take "abc"; "def" would lie past byte 3999 and is dropped.
    writeDirect(c, 0, "abcdef", 25, 78, 7);
    EXPECT_EQ(c.state().character(25, 78), 'a');
    EXPECT_EQ(c.state().character(25, 80), 'c');
    EXPECT_EQ(c.state().character(1, 1), ' ') << "nothing wraps round to the top";
    writeDirect(c, 0, "x", 30, 1, 7);  // beyond the page: nothing to write
    // Row -3 gives (-3 - 1) * 160 = -640, which is 64896 in 16 bits.
    writeDirect(c, 0, "y", -3, 1, 7);  // offset wraps in 16 bits: far past the page
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(c.state().character(1, col), ' ');
}

}  // namespace
}  // namespace rvt
