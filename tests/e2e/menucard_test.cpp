// The menu painter MENUCARD on a terminal.

#include <gtest/gtest.h>

#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

// Each case runs MENUCARD to its end with one video mode and one command tail, then compares the
// screen and the cursor with what is expected. Only the single word BU gives the backUp menu: BX,
// BUX, bu and the two words B U give the other one.
struct MenuCase {
    const char* field;
    std::vector<std::string> tail;
    bool backUp;
    std::uint8_t text, frame;
};
// Words are printed with a space between them, so the tail B U can be told from BU in a failure.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << "MENUCARD";
    for (const auto& word : c.tail) *os << ' ' << word;
    *os << ", RVT_VIDEO_MODE=" << c.field;
}

class Menu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(Menu, IsPaintedCellForCellAndTheRestKeepsItsCells) {
    const MenuCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> argv = {binary("MENUCARD")};
    argv.insert(argv.end(), c.tail.begin(), c.tail.end());
    PtySession session(argv, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", c.field}}});
    // What the screen showed before: marks inside the frame's compartments
    // and outside it, in the terminal's own colours.
    session.drawnBefore(kDrawnBeforeTheMenu);
    // The program ends without waiting for a key, so its exit marks the finished screen.
    ASSERT_EQ(session.waitExit(), 0);
    const VtermScreen& shown = session.screen();
    EXPECT_TRUE(screenMatches(shown, menuScreen(c.backUp, c.text, c.frame)));
    // The cursor must be left visible at the start of row 22, where later output continues.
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
