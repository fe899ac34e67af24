// What the renderer's bytes show on a terminal emulator.

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "console/renderer.h"
#include "screenlib/direct_video.h"
#include "vterm_screen.h"
#include "memory_device.h"

namespace rvt {
namespace {

using test::VtermScreen;

TEST(Renderer, EveryPcColourShowsAsItsAnsiColour) {
    test::InMemoryConsole c;
    // Foreground f on background b for all 16 x 8 pairs, blink on odd rows.
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            const int attribute = f + 16 * b + (f % 2 ? 128 : 0);
            writeDirect(c, 0, "X", 1 + f, 1 + b, attribute);
        }
    }
    Renderer r(ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            const auto attribute = static_cast<std::uint8_t>(f + 16 * b + (f % 2 ? 128 : 0));
            EXPECT_TRUE(screen.shows(1 + f, 1 + b, U'X', attribute)) << "fg " << f << " bg " << b;
        }
    }
    // The orders differ: PC blue (1) is ANSI 4, PC red (4) is ANSI 1, PC brown (6) ANSI 3.
    EXPECT_EQ(screen.cell(2, 1).foreground.index, 4);
    EXPECT_EQ(screen.cell(5, 1).foreground.index, 1);
    EXPECT_EQ(screen.cell(7, 1).foreground.index, 3);
    EXPECT_EQ(screen.cell(1, 2).background.index, 4);
}

TEST(Renderer, TrueColourShowsTheExactPalette) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "B", 1, 1, 6 + 16 * 1);  // brown on blue
    writeDirect(c, 0, "Y", 1, 2, 14);
    Renderer r(ColourMode::TrueColour);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_FALSE(screen.cell(1, 1).foreground.indexed);
    EXPECT_EQ(screen.cell(1, 1).foreground.rgb, 0xAA5500u) << "brown, not yellow";
    EXPECT_EQ(screen.cell(1, 1).background.rgb, 0x0000AAu);
    EXPECT_EQ(screen.cell(1, 2).foreground.rgb, 0xFFFF55u);
}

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
    for (const Case& k : cases) {
        test::InMemoryConsole c;
        writeDirect(c, 0, "M", 3, 3, k.attribute);
        Renderer r(ColourMode::Monochrome);
        VtermScreen screen(25, 80);
        screen.feed(r.render(c.state()));
        const auto cell = screen.cell(3, 3);
        EXPECT_EQ(cell.bold, k.bold) << int(k.attribute);
        EXPECT_EQ(cell.underline, k.underline) << int(k.attribute);
        EXPECT_EQ(cell.blink, k.blink) << int(k.attribute);
        EXPECT_EQ(cell.foreground.index, k.fg) << int(k.attribute);
        EXPECT_EQ(cell.background.index, k.bg) << int(k.attribute);
    }
}

TEST(Renderer, OnlyChangedCellsAreSentAgain) {
    test::InMemoryConsole c;
    c.clearScreen();
    c.setCursor(10, 10);
    c.writeText("hello");
    Renderer r(ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(r.render(c.state()), "") << "nothing changed, nothing sent";
    c.setCursor(10, 11);
    c.writeText("a");
    const std::string second = r.render(c.state());
    EXPECT_LT(second.size(), 16u) << "one cell and a cursor move";
    screen.feed(second);
    EXPECT_EQ(screen.rowText(10, 10, 14), "hallo");
    EXPECT_EQ(screen.cursorRow(), 10);
    EXPECT_EQ(screen.cursorColumn(), 12);
}

TEST(Renderer, CellsTheProgramNeverWroteKeepWhatTheTerminalShowed) {
    VtermScreen screen(25, 80);
    screen.feed("\x1b[17;50Hq\x1b[3;1Hshell text");
    test::InMemoryConsole c;
    writeDirect(c, 0, "\xC9\xCD\xBB", 1, 1, 79);
    c.setCursor(22, 1);
    Renderer r(ColourMode::Ansi16);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(17, 50, 50), "q");
    EXPECT_EQ(screen.rowText(3, 1, 10), "shell text");
    EXPECT_EQ(screen.rowText(1, 1, 3), "╔═╗");
    EXPECT_EQ(screen.cursorRow(), 22);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(Renderer, TheLastCellNeverScrollsTheTerminal) {
    test::InMemoryConsole c;
    writeDirect(c, 0, "top", 1, 1, 7);
    writeDirect(c, 0, "Z", 25, 80, 15);
    Renderer r(ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(1, 1, 3), "top");
    EXPECT_EQ(screen.rowText(25, 80, 80), "Z");
}

TEST(Renderer, Cp437GlyphsIncludingTheControlCodes) {
    test::InMemoryConsole c;
    writeDirect(c, 0, std::string("\x01\x1b\x7f\xAF\xB9\xBA\xC4\xDB", 8), 1, 1, 7);
    Renderer r(ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_EQ(screen.rowText(1, 1, 8), "☺←⌂»╣║─█");
}

TEST(Renderer, ARepaintAfterInvalidateSendsEveryCell) {
    test::InMemoryConsole c;
    c.clearScreen();
    c.setColours(1, 4);
    c.setCursor(5, 5, 0);
    c.writeText("text");
    Renderer r(ColourMode::Ansi16);
    VtermScreen first(25, 80);
    first.feed(r.render(c.state()));
    r.invalidate();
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

TEST(Renderer, LeavingResetsTheColoursAndShowsTheCursor) {
    test::InMemoryConsole c;
    c.setColours(14, 1);
    c.setCursor(12, 40, 0);
    c.writeText("x");
    Renderer r(ColourMode::Ansi16);
    VtermScreen screen(25, 80);
    screen.feed(r.render(c.state()));
    EXPECT_FALSE(screen.cursorVisible());
    screen.feed(r.leaveSequence(c.state(), true));
    screen.feed("y");
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_TRUE(screen.cell(12, 41).foreground.isDefault);
    EXPECT_EQ(screen.rowText(12, 40, 41), "xy");
}

}  // namespace
}  // namespace rvt
