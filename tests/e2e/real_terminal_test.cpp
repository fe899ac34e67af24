// The programs inside real terminals, tmux and GNU screen, judged as a
// person sees them: every cell's glyph and colours against the PC's screen.

#include <gtest/gtest.h>

#include "expected_screens.h"
#include "pty_harness.h"
#include "real_terminal.h"

namespace rvt::test {
namespace {

// The last value is the TERM a test expects inside. For tmux it is only compared, never passed on;
// for GNU screen it is also written to the configuration file, which is all that sets the two GNU
// screen kinds apart.
const RealTerminalKind kTmux = {"tmux", Multiplexer::Tmux, "tmux-256color"};
const RealTerminalKind kGnuScreen = {"GNU_screen", Multiplexer::GnuScreen, "screen"};
const RealTerminalKind kGnuScreen256 = {"GNU_screen_256color", Multiplexer::GnuScreen, "screen-256color"};

// Tests poll this through waitFor, as the cursor may reach its place later than the text around
// it.
bool cursorAt(const RealTerminal& terminal, int row, int column) {
    return terminal.screen().cursorRow() == row && terminal.screen().cursorColumn() == column;
}

// Each TEST_P below runs once for every kind in the list at the end of the file, with a terminal
// of its own each time.
class InsideATerminal : public ::testing::TestWithParam<RealTerminalKind> {
protected:
    const RealTerminalKind& kind() const { return GetParam(); }
    // The screen as the person sees it, against the PC's, once the terminal
    // has shown all it will (a loaded machine may hold a multiplexer back).
    void expectShown(RealTerminal& terminal, const ExpectedScreen& expected) const {
        // The result of the wait is dropped on purpose: the same comparison follows as an
        // expectation, which fails with the details of the mismatch and the screen's text. A
        // screen that already matches costs no waiting.
        terminal.waitFor([&] { return bool(screenMatches(terminal.screen(), expected, Judged::AsAPersonSees)); }, 10s);
        EXPECT_TRUE(screenMatches(terminal.screen(), expected, Judged::AsAPersonSees))
            << kind().name << "\n" << terminal.screenText();
        EXPECT_TRUE(noHolesInThePcColours(terminal.screen(), expected)) << kind().name;
    }
};

TEST_P(InsideATerminal, TheTitleScreenAndTheWaitBarAfterSpace) {
    TempDir dir;
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    RealTerminal terminal(kind(), {binary("RVT")},
                          {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    EXPECT_EQ(terminal.termInside(), kind().term);
    expectShown(terminal, titleScreen(kTitleColour));
    terminal.type(" ");
    ASSERT_EQ(terminal.waitExit(), 0);
    expectShown(terminal, waitBarScreen());
    EXPECT_NE(dir.read("record").find("slots[31] = \"S\""), std::string::npos) << "SPACE typed in the terminal arrives";
}

TEST_P(InsideATerminal, TheTitleScreenWithTheDesktopsTrueColour) {
    // Most desktop terminals set COLORTERM=truecolor, and tmux and GNU
    // screen pass it on to the programs inside them.
    TempDir dir;
    // The start script clears COLORTERM and then exports the test's values, so this one reaches
    // the program. No key is typed: the terminal's destructor ends the program.
    RealTerminal terminal(kind(), {binary("RVT")},
                          {.directory = dir.path(), .environment = {{"COLORTERM", "truecolor"}}});
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, titleScreen(kTitleColour));
}

TEST_P(InsideATerminal, TheTitleScreenOfAMonochromeDisplay) {
    TempDir dir;
    // The mode goes in through the environment, and the title is then expected in kTitleMono where
    // the other tests expect kTitleColour.
    RealTerminal terminal(kind(), {binary("RVT")}, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", "3"}}});
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, titleScreen(kTitleMono));
}

TEST_P(InsideATerminal, TheWarningScreenAndEsc) {
    TempDir dir;
    RealTerminal terminal(kind(), {binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, warningScreen('3'));
    // The cursor is waited for apart from the picture, since the order to hide it may arrive after
    // the last cell is drawn.
    EXPECT_TRUE(terminal.waitFor([&] { return !terminal.screen().cursorVisible(); }, 10s)) << "the cursor hidden";
    terminal.type("\x1b");
    ASSERT_EQ(terminal.waitExit(), 0);
    // The same screen is expected after the end as before it: ESC must leave the warning standing.
    // This can be checked because the pane outlives the program.
    expectShown(terminal, warningScreen('3'));
}

TEST_P(InsideATerminal, TheChainFromTheWarningThroughTheTitleToVrmain) {
    // Each program takes over the screen the one before left: RVT starts
    // from the warning screen as the terminal shows it.
    TempDir dir;
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    RealTerminal terminal(kind(), {binary("RVT3")},
                          {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, warningScreen('3'));
    terminal.type("\r");
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, titleScreen(kTitleColour));
    terminal.type("\r");
    ASSERT_EQ(terminal.waitExit(), 0);
    expectShown(terminal, waitBarScreen());
    const std::string record = dir.read("record");
    EXPECT_NE(record.find("record received by VRMAIN.EXE"), std::string::npos) << record;
    EXPECT_NE(record.find("slots[28] = \"3\""), std::string::npos) << record;
}

TEST_P(InsideATerminal, APasteRightAfterEnterIsNeitherEchoedNorLost) {
    // ENTER on the warning screen, then a paste of 9,000 keys that the title
    // screen ignores, arriving while RVT3 hands over to RVT; then ESC.
    TempDir dir;
    RealTerminal terminal(kind(), {binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    terminal.type("\r");
    // No wait stands between ENTER and the paste, so keys arrive during the handover. 9,000 bytes
    // are more than the 4,096 a Linux terminal queues for input, so they cannot all lie waiting
    // there at once.
    terminal.type(std::string(9000, 'x'));
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, titleScreen(kTitleColour));
    // Three in a row are looked for, so a single x in the screen's own text would not count as an
    // echo.
    EXPECT_EQ(terminal.screenText().find("xxx"), std::string::npos) << terminal.screenText();
    // Every key of the paste comes before the ESC typed after it.
    terminal.type("\x1b");
    // The program has to read all 9,000 ignored keys before it reaches the ESC, hence 30 s in
    // place of the usual 20.
    EXPECT_EQ(terminal.waitExit(30s), 0);
}

TEST_P(InsideATerminal, AWindowTooSmallGetsANoticeAndTheScreenComesBackWhole) {
    TempDir dir;
    RealTerminal terminal(kind(), {binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    terminal.resizeWindow(70, 20);
    EXPECT_TRUE(terminal.waitFor([&] {
        // rfind with position 0 tests only the start of the row, so whatever follows the notice
        // does not matter.
        return terminal.screen().rowText(1).rfind("The window is 70 x 20; this program needs 80 x 25", 0) == 0;
    })) << terminal.screenText();
    terminal.resizeWindow(80, 25);
    // The notice had taken row 1, so a full match means that the program has drawn its screen
    // again.
    expectShown(terminal, warningScreen('3'));
    terminal.type("\x1b");
    EXPECT_EQ(terminal.waitExit(), 0);
}

// A window of 80 x 24, the default of tmux and of most terminal windows:
// each program shows the notice in place of its screen and waits; made
// 80 x 25, the window gets the program's screen whole.
TEST_P(InsideATerminal, AWindowOf80x24ShowsTheNoticeUntilItIsMade80x25) {
    struct Case {
        const char* program;
        ExpectedScreen screen;
        std::string endingKeys;  // none: it ends by itself once its screen is out
    };
    // MENUCARD paints over what the terminal shows: here, what the notice
    // left of the shell's lines, blanks.
    const Case cases[] = {
        {"RVT", titleScreen(kTitleColour), "\x1b"},
        {"RVT3", warningScreen('3'), "\x1b"},
        {"MENUCARD", menuScreen(false, 14, 79)
                         .drawnBefore(17, 50, " ")
                         .drawnBefore(2, 68, " ")
                         .drawnBefore(2, 79, " ")
                         .drawnBefore(4, 2, " "),
         ""},
        {"DSKPLAN", estimateScreen(kEstimateColour), "\r"},
    };
    const std::string notice = "The window is 80 x 24; this program needs 80 x 25: make it larger.";
    for (const Case& c : cases) {
        TempDir shop;
        shop.write("KEYS.FIL", keysFile(kSampleCounts));
        RealTerminal terminal(kind(), {binary(c.program)}, {.directory = shop.path(), .rows = 24});
        ASSERT_TRUE(terminal.waitFor([&] { return terminal.screen().rowText(1).rfind(notice, 0) == 0; }))
            << c.program << "\n" << terminal.screenText();
        EXPECT_EQ(terminal.waitExit(500ms), std::nullopt) << c.program << ": it waits for the window";
        terminal.resizeWindow(80, 25);
        expectShown(terminal, c.screen);
        terminal.type(c.endingKeys);
        EXPECT_EQ(terminal.waitExit(), 0) << c.program;
    }
}

// A chain started in a window of 80 x 24: RVT3 waits for it to grow, and
// RVT, started while the window has been made small again, waits in turn;
// the chain goes on each time, with the record handed on.
TEST_P(InsideATerminal, TheChainGoesOnOnceTheWindowOf80x24IsMade80x25) {
    TempDir dir;
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    RealTerminal terminal(kind(), {binary("RVT3")},
                          {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}, .rows = 24});
    const auto showsTheNotice = [&] { return terminal.screen().rowText(1).rfind("The window is 80 x 24", 0) == 0; };
    ASSERT_TRUE(terminal.waitFor(showsTheNotice)) << terminal.screenText();
    terminal.resizeWindow(80, 25);
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, warningScreen('3'));
    // Small again, and ENTER meanwhile: RVT3 takes it as ever and starts
    // RVT, which finds the window too small.
    terminal.resizeWindow(80, 24);
    ASSERT_TRUE(terminal.waitFor(showsTheNotice)) << terminal.screenText();
    terminal.type("\r");
    terminal.settle();
    EXPECT_TRUE(showsTheNotice()) << terminal.screenText();
    terminal.resizeWindow(80, 25);
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, titleScreen(kTitleColour));
    terminal.type("\r");
    EXPECT_EQ(terminal.waitExit(), 0);
    const std::string record = dir.read("record");
    EXPECT_NE(record.find("record received by VRMAIN.EXE"), std::string::npos) << record;
    EXPECT_NE(record.find("slots[4] = \"T\""), std::string::npos) << record;
    EXPECT_NE(record.find("slots[28] = \"3\""), std::string::npos) << record;
}

// A window larger than the screen, from the start or made so while the
// program waits: the screen in its top-left cells, whole, and nothing of it
// beyond them.
TEST_P(InsideATerminal, AWindowLargerThanTheScreenShowsItInItsTopLeftCells) {
    // Rows 1 to 25 are checked from column 81 and later rows from column 1: in a window of 132 x
    // 43, row 25 is read from 81 to 132 and row 26 from 1. In a window of 80 columns the first 25
    // rows have nothing beyond and are skipped. Only glyphs are judged, not colours. The result
    // serves as a condition for waitFor and as a message for EXPECT_TRUE.
    const auto nothingBeyondTheScreen = [](const RealTerminal& terminal) {
        for (int r = 1; r <= terminal.screen().rows(); ++r) {
            const int from = r <= 25 ? 81 : 1;
            if (from > terminal.screen().columns()) continue;
            const std::string beyond = terminal.screen().rowText(r, from);
            if (beyond.find_first_not_of(' ') != std::string::npos) return ::testing::AssertionFailure() << "row " << r;
        }
        return ::testing::AssertionSuccess();
    };
    for (const bool backUp : {false, true}) {
        TempDir dir;
        std::vector<std::string> argv = {binary("MENUCARD")};
        if (backUp) argv.push_back("BU");
        RealTerminal terminal(kind(), argv,
                              {.directory = dir.path(), .drawnBefore = kDrawnBeforeTheMenu, .columns = 132, .rows = 43});
        // MENUCARD ends without a key, so its end is awaited first and the screen it left is
        // judged afterwards.
        ASSERT_EQ(terminal.waitExit(), 0) << terminal.screenText();
        expectShown(terminal, menuScreen(backUp, 14, 79));
        terminal.waitFor([&] { return bool(nothingBeyondTheScreen(terminal)); }, 10s);
        EXPECT_TRUE(nothingBeyondTheScreen(terminal)) << terminal.screenText();
    }
    TempDir dir;
    RealTerminal terminal(kind(), {binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsWarning(terminal.screen()); })) << terminal.screenText();
    // Here the window grows from 80 x 25 to 100 x 30 while RVT3 waits for a key, so the new
    // columns 81 to 100 and rows 26 to 30 must stay blank.
    terminal.resizeWindow(100, 30);
    expectShown(terminal, warningScreen('3'));
    terminal.waitFor([&] { return bool(nothingBeyondTheScreen(terminal)); }, 10s);
    EXPECT_TRUE(nothingBeyondTheScreen(terminal)) << terminal.screenText();
    terminal.type("\x1b");
    EXPECT_EQ(terminal.waitExit(), 0);
}

TEST_P(InsideATerminal, BothMenusOverWhatTheShellDrew) {
    for (const bool backUp : {false, true}) {
        TempDir dir;
        std::vector<std::string> argv = {binary("MENUCARD")};
        if (backUp) argv.push_back("BU");
        // The start script writes these bytes to the pane before it runs the program, so the menu
        // meets a screen that is already in use.
        RealTerminal terminal(kind(), argv, {.directory = dir.path(), .drawnBefore = kDrawnBeforeTheMenu});
        ASSERT_EQ(terminal.waitExit(), 0) << terminal.screenText();
        expectShown(terminal, menuScreen(backUp, 14, 79));
        EXPECT_TRUE(terminal.waitFor([&] { return cursorAt(terminal, 22, 1); }, 10s))
            << "the shell goes on from the frame's bottom line";
    }
}

TEST_P(InsideATerminal, TheMenusInTheCLocaleThroughTheLineDrawingSet) {
    for (const bool backUp : {false, true}) {
        TempDir dir;
        std::vector<std::string> argv = {binary("MENUCARD")};
        if (backUp) argv.push_back("BU");
        // Only the program gets the C locale, through the script's export. The tmux client stays
        // in UTF-8, so the lines can still reach the emulator as line glyphs.
        RealTerminal terminal(kind(), argv,
                              {.directory = dir.path(),
                               .environment = {{"LC_ALL", "C"}},
                               .drawnBefore = kDrawnBeforeTheMenu});
        ASSERT_EQ(terminal.waitExit(), 0) << terminal.screenText();
        expectShown(terminal, inSingleLines(menuScreen(backUp, 14, 79)));
    }
}

// Outside UTF-8 the lines come from the line-drawing set, which has no
// block: the prompt's block still shows as one, never as GNU screen's "0".
TEST_P(InsideATerminal, TheTitleScreenInTheCLocaleShowsItsBlock) {
    TempDir dir;
    RealTerminal terminal(kind(), {binary("RVT")}, {.directory = dir.path(), .environment = {{"LC_ALL", "C"}}});
    ASSERT_TRUE(terminal.waitFor([&] { return showsTitlePrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, inSingleLines(titleScreen(kTitleColour)));
    // Columns 60 to 62 hold two dots and the block. Taking two characters leaves the block out,
    // which the next check reads alone from column 62.
    EXPECT_EQ(terminal.screen().rowText(25, 60, 62).substr(0, 2), "..") << terminal.screenText();
    EXPECT_NE(terminal.screen().rowText(25, 62, 62), "0") << "the block, not the digit";
    terminal.type("\x1b");
    EXPECT_EQ(terminal.waitExit(), 0);
}

TEST_P(InsideATerminal, TheEstimateAndEnter) {
    TempDir dir;
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    RealTerminal terminal(kind(), {binary("DSKPLAN")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsClosingPrompt(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, estimateScreen(kEstimateColour));
    EXPECT_TRUE(terminal.waitFor([&] { return cursorAt(terminal, 24, 51); }, 10s)) << "right of the block";
    terminal.type("\r");
    EXPECT_EQ(terminal.waitExit(), 0);
}

TEST_P(InsideATerminal, TheErrorScreenAndX) {
    TempDir dir;
    // The directory is left empty: without KEYS.FIL the same program shows its error screen
    // instead of the estimate.
    RealTerminal terminal(kind(), {binary("DSKPLAN")}, {.directory = dir.path()});
    ASSERT_TRUE(terminal.waitFor([&] { return showsErrorScreen(terminal.screen()); })) << terminal.screenText();
    expectShown(terminal, missingFileScreen());
    terminal.type("x");
    EXPECT_EQ(terminal.waitExit(), 2);
    // After the end another screen than the error is expected, so the program must have replaced
    // it before leaving.
    expectShown(terminal, ExpectedScreen(15));
}

// With 13 tests and three kinds this makes 39 runs. A further terminal needs only a new kind in
// this list.
INSTANTIATE_TEST_SUITE_P(RealTerminals, InsideATerminal, ::testing::Values(kTmux, kGnuScreen, kGnuScreen256));

}  // namespace
}  // namespace rvt::test
