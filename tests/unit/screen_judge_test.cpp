// How the tests inside tmux and GNU screen judge a screen: as a person sees
// it. What a person would call wrong must fail, what looks right must pass,
// however the terminal passed the cells on.

#include <gtest/gtest.h>

#include "screen_expect.h"
#include "vterm_screen.h"

namespace rvt::test {
namespace {

// Black on cyan everywhere, with a yellow 'A' in the top-left cell.
ExpectedScreen cyanPanel() {
    ExpectedScreen e(0x30);
    e.text(1, 1, "A", 0x3E);
    return e;
}

struct Shown {
    const char* what;
    const char* bytes;  // what the terminal was sent
    bool looksRight;
    bool holes;  // cells in the terminal's own colours
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.what; }

class AsAPersonSees : public ::testing::TestWithParam<Shown> {};

TEST_P(AsAPersonSees, TheScreenIsJudged) {
    const Shown& c = GetParam();
    VtermScreen screen(25, 80);
    screen.feed(c.bytes);
    EXPECT_EQ(bool(screenMatches(screen, cyanPanel(), Judged::AsAPersonSees)), c.looksRight) << c.what;
    EXPECT_EQ(!noHolesInThePcColours(screen, cyanPanel()), c.holes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, AsAPersonSees,
    ::testing::Values(
        Shown{"every colour stated", "\x1b[30;46m\x1b[2J\x1b[H\x1b[93mA", true, false},
        Shown{"blanks erased in the terminal's own colours, as GNU screen does without bce",
              "\x1b[m\x1b[2J\x1b[H\x1b[93;46mA", false, true},
        Shown{"blanks that kept only their background, as tmux keeps erased cells",
              "\x1b[39;46m\x1b[2J\x1b[H\x1b[93mA", true, false},
        Shown{"the bright yellow as bold brown, as on a terminal of eight colours",
              "\x1b[30;46m\x1b[2J\x1b[H\x1b[1;33mA", true, false},
        Shown{"a blue panel", "\x1b[30;44m\x1b[2J\x1b[H\x1b[93mA", false, false},
        Shown{"the PC's own colours in 24-bit", "\x1b[38;2;0;0;0;48;2;0;170;170m\x1b[2J\x1b[H\x1b[38;2;255;255;85mA",
              true, false},
        Shown{"the nearest of 256 colours, as tmux passes 24-bit colour on",
              "\x1b[38;5;16;48;5;37m\x1b[2J\x1b[H\x1b[38;5;227mA", true, false},
        Shown{"a 24-bit colour far from the PC's", "\x1b[38;2;0;0;0;48;2;0;120;170m\x1b[2J\x1b[H\x1b[38;2;255;255;85mA",
              false, false},
        Shown{"the letter in the terminal's own foreground", "\x1b[30;46m\x1b[2J\x1b[H\x1b[39mA", false, true}));

}  // namespace
}  // namespace rvt::test
