// The menu painter MENUCARD on a terminal.

#include <gtest/gtest.h>

#include <ctime>

#include "pty_harness.h"
#include "screen_expect.h"

namespace rvt::test {
namespace {

struct Line {
    int row, column;
    const char* text;
};

const std::vector<Line> kSystems = {
    {2, 2, " SYSTEMS MENU  Q.V.X. - Reelvault Plus"},
    {5, 4, " P - LOAD PRINT BUFFER"},
    {6, 4, "SP - STOP PRINT BUFFER"},
    {8, 4, " N - NEW DAY file set-up routine for multi-user systems"},
    {10, 4, "T1 - Run RVT+ from TERMINAL #1"},
    {11, 4, "T2 - Run RVT+ from TERMINAL #2"},
    {12, 4, "T3 - Run RVT+ from TERMINAL #3"},
    {10, 43, "T4 - Run RVT+ from TERMINAL #4"},
    {11, 43, "T5 - Run RVT+ from TERMINAL #5"},
    {12, 43, "T6 - Run RVT+ from TERMINAL #6"},
    {14, 4, "BU - RVT+ BACKUP and RESTORE MENU"},
    {16, 4, " Q - Quit RVT+"},
    {20, 4, "Enter your selection at the DOS prompt (C>, D>, etc.)"},
};

const std::vector<Line> kBackUp = {
    {2, 2, " SYSTEM BACK-UP & UTILITIES MENU  Q.V.X. -  RVT Plus"},
    {5, 3, " 2 - FORMAT a new diskette in Drive A"},
    {7, 3, " 3 - BACKUP data files to formatted diskettes in drive A"},
    {8, 3, " 4 - RESTORE backed-up data files from diskettes in drive A"},
    {10, 3, " 5 - COMPRESS and then BACK-UP data files to formatted diskettes in drive A"},
    {11, 3, " 6 - RESTORE and then EXPAND backed-up data files from diskettes in drive A"},
    {13, 3, " 7 - BACK UP DAILY INVOICE FILES and DO remove them from the hard drive"},
    {14, 3, " 8 - BACK UP DAILY INVOICE FILES but do NOT remove them from the hard drive"},
    {15, 3, " 9 - RESTORE daily invoice files from diskettes in drive A to the hard drive"},
    {16, 3, "20 - REMOVE DAILY INVOICE FILES WITHOUT backup or checking for items out"},
    {18, 3, " D - DIRECTORY of diskette in Drive A"},
    {19, 3, " C - DIAGNOSTIC CHECK of hard drive"},
    {20, 3, " M - Return to Systems Menu"},
};

// The expected cells over a screen the terminal had cleared (default colours).
struct MenuCase {
    const char* field;
    std::vector<std::string> tail;
    bool backUp;
    std::uint8_t text, frame;
};

class Menu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(Menu, IsPaintedCellForCellAndTheRestKeepsItsCells) {
    const MenuCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> argv = {binary("MENUCARD")};
    argv.insert(argv.end(), c.tail.begin(), c.tail.end());
    PtySession session(argv, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", c.field}}});
    // What the screen showed before: a mark at row 17, column 50 and others
    // inside the frame's compartments.
    session.drawnBefore("\x1b[17;50HQ\x1b[2;68HL\x1b[2;79HR\x1b[4;2HM\x1b[24;1H");
    ASSERT_EQ(session.waitExit(), 0);

    const std::string rule(78, '\xCD');
    struct Piece {
        int row, column;
        std::string text;
        std::uint8_t attribute;
    };
    std::vector<Piece> pieces = {{1, 1, "\xC9" + rule + "\xBB", c.frame}, {2, 1, "\xBA", c.frame},
                                 {2, 80, "\xBA", c.frame},                {3, 1, "\xCC" + rule + "\xB9", c.frame},
                                 {22, 1, "\xC8" + rule + "\xBC", c.frame}, {1, 67, "\xCB", c.frame},
                                 {2, 67, "\xBA", c.frame},                {3, 67, "\xCA", c.frame},
                                 {2, 69, todayText(), c.text}};
    for (int row = 4; row <= 21; ++row) {
        pieces.push_back({row, 1, "\xBA", c.frame});
        pieces.push_back({row, 80, "\xBA", c.frame});
    }
    for (const Line& l : c.backUp ? kBackUp : kSystems) pieces.push_back({l.row, l.column, l.text, c.text});

    // Later pieces overwrite earlier ones, as on the screen.
    std::array<std::array<bool, 80>, 25> written{};
    ExpectedScreen expected;
    for (const Piece& p : pieces) {
        expected.text(p.row, p.column, p.text, p.attribute);
        for (std::size_t i = 0; i < p.text.size(); ++i) written[p.row - 1][p.column - 1 + i] = true;
    }
    const VtermScreen& shown = session.screen();
    int wrong = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (!written[row - 1][column - 1]) continue;
            const auto& want = expected.at(row, column);
            if (!shown.shows(row, column, want.glyph, want.attribute) && ++wrong < 6) {
                ADD_FAILURE() << "row " << row << " column " << column;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // Every cell not written keeps what the terminal showed: default colours.
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (written[row - 1][column - 1]) continue;
            const ShownCell cell = shown.cell(row, column);
            ASSERT_TRUE(cell.background.isDefault) << "row " << row << " column " << column << " was overwritten";
        }
    }
    EXPECT_EQ(shown.rowText(17, 50, 50), "Q");
    EXPECT_EQ(shown.rowText(2, 68, 68), "L");
    EXPECT_EQ(shown.rowText(2, 79, 79), "R");
    EXPECT_EQ(shown.cursorRow(), 22);
    EXPECT_EQ(shown.cursorColumn(), 1);
    EXPECT_TRUE(shown.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Menus, Menu,
    ::testing::Values(MenuCase{"2", {}, false, 14, 79}, MenuCase{"3", {}, false, 15, 112},
                      MenuCase{"2", {"BU"}, true, 14, 79}, MenuCase{"3", {"BU"}, true, 15, 112},
                      MenuCase{"2", {"BX"}, false, 14, 79}, MenuCase{"2", {"BUX"}, false, 14, 79},
                      MenuCase{"2", {"bu"}, false, 14, 79}, MenuCase{"2", {"B", "U"}, false, 14, 79}));

}  // namespace
}  // namespace rvt::test
