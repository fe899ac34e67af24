// The console's operations on an in-memory screen.

#include <gtest/gtest.h>

#include <cstdio>

#include "console/console.h"
#include "memory_device.h"
#include "row_text.h"

namespace rvt {
namespace {

using test::rowText;

// The text has 38 characters, so from column 1 it leaves the cursor in column 39, on the same row.
// The next write continues exactly there, which is what lets a program put a cursor block behind
// its prompt.
TEST(WriteText, StopsRightOfTheLastCharacterWithoutLineEnd) {
    test::InMemoryConsole c;
    c.setCursor(12, 1);
    c.writeText("Press [ENTER] when ready to proceed...");
    EXPECT_EQ(c.state().row, 12);
    EXPECT_EQ(c.state().column, 39);
    c.writeText("\xDB");
    EXPECT_EQ(c.state().character(12, 39), 0xDB);
}

TEST(WriteText, EmptyTextWithLineEndOnlyMovesTheCursor) {
    test::InMemoryConsole c;
    c.setCursor(6, 10);
    const ConsoleState before = c.state();
    c.writeLine();
    EXPECT_EQ(c.state().cells, before.cells);
    EXPECT_EQ(c.state().row, 7);
    EXPECT_EQ(c.state().column, 1);
}

TEST(WriteText, ATextThatDoesNotFitStartsOnTheNextRow) {
    test::InMemoryConsole c;
    c.setCursor(23, 1);
    c.writeText(std::string(75, 'n'));
    // After 75 characters the cursor is in column 76 with five columns left. The 21 characters do
    // not fit there, so the whole text moves down unsplit and ends with the cursor in column 22.
    c.writeText("re-start the program.");
    EXPECT_EQ(rowText(c, 24, 1, 21), "re-start the program.");
    EXPECT_EQ(c.state().row, 24);
    EXPECT_EQ(c.state().column, 22);
    EXPECT_EQ(rowText(c, 23, 76, 80), "     ") << "columns 76-80 of row 23 keep their cells";
}

TEST(WriteText, TextEndingInColumn80AndALineEndGoOnOneRowOnly) {
    test::InMemoryConsole c;
    c.setCursor(3, 1);
    // Filling column 80 and the line end together advance one row, from 3 to 4. Counting the full
    // row as a wrap of its own would leave an empty row and end on 5.
    c.writeLine(std::string(80, 'x'));
    EXPECT_EQ(c.state().row, 4);
    EXPECT_EQ(c.state().column, 1);
}

TEST(WriteText, ALongTextWrapsOnToTheNextRow) {
    test::InMemoryConsole c;
    c.setCursor(3, 1);
    // At 82 characters the text is longer than a row, so starting on a fresh row could not make it
    // fit; it breaks after column 80 and the last two go on the next row.
    c.writeText(std::string(80, 'a') + "bc");
    EXPECT_EQ(rowText(c, 4, 1, 2), "bc");
    EXPECT_EQ(c.state().column, 3);
}

TEST(TextWindow, LineEndOnRow24OfAFullWindowScrollsNothing) {
    test::InMemoryConsole c;
    c.setTextWindow(1, 25);
    c.setCursor(1, 1);
    c.writeText("top");
    c.setCursor(24, 1);
    // Row 25 belongs to this window, so the cursor can still move down from 24. Scrolling starts
    // at the window's bottom row, not at row 24 as such.
    c.writeLine();
    EXPECT_EQ(c.state().row, 25);
    EXPECT_EQ(rowText(c, 1, 1, 3), "top");
}

TEST(TextWindow, LineEndOnTheWindowsBottomScrollsOnlyTheWindow) {
    test::InMemoryConsole c;
    c.setCursor(25, 1);
    c.writeText("status");
    c.setCursor(5, 1);
    c.writeText("five");
    c.setCursor(6, 1);
    c.writeText("six");
    c.setTextWindow(5, 10);
    c.setCursor(10, 1);
    // The text is written on row 10 first and the line end then scrolls rows 5 to 10 up by one.
    // That is why "ten" is found on row 9, row 10 is blank and the cursor stays on row 10.
    c.writeLine("ten");
    EXPECT_EQ(rowText(c, 5, 1, 3), "six") << "row 5 is lost, row 6 moves up";
    EXPECT_EQ(rowText(c, 9, 1, 3), "ten");
    EXPECT_EQ(rowText(c, 10, 1, 3), "   ");
    EXPECT_EQ(rowText(c, 25, 1, 6), "status") << "rows outside the window never scroll";
    EXPECT_EQ(c.state().row, 10);
    EXPECT_EQ(c.state().column, 1);
}

TEST(Colours, AttributeFollowsTheCurrentColours) {
    struct Case {
        int fg, bg;
        std::uint8_t attribute;
    };
    // The attribute is the foreground's low four bits plus 16 times the background, plus 128 when
    // the foreground is 16 or more. So 31 on 0 gives 15 + 128 = 143, and 16 on 7 gives 0 + 112 +
    // 128 = 240.
    for (const Case& k : {Case{31, 0, 143}, Case{0, 7, 112}, Case{14, 0, 14}, Case{15, 4, 79}, Case{16, 7, 240}}) {
        test::InMemoryConsole c;
        c.setColours(k.fg, k.bg);
        c.setCursor(1, 1);
        c.writeText("A");
        EXPECT_EQ(c.state().attribute(1, 1), k.attribute) << k.fg << " on " << k.bg;
    }
}

TEST(Colours, OneArgumentChangesTheForegroundAlone) {
    test::InMemoryConsole c;
    c.setColours(0, 7);
    c.setColours(14);
    c.setCursor(1, 1);
    c.writeText("A");
    // The background 7 set by the first call must survive the second: 14 + 112 = 126.
    EXPECT_EQ(c.state().attribute(1, 1), 14 + 7 * 16);
}

TEST(ClearScreen, BlanksEveryCellInTheCurrentColoursWhateverTheWindow) {
    test::InMemoryConsole c;
    // The window covers rows 3 to 5 and the cursor stands outside it, yet all 25 rows are cleared
    // and the cursor goes to row 1, not to the window's top.
    c.setTextWindow(3, 5);
    c.setColours(9, 0, 0);
    c.setCursor(20, 20);
    c.clearScreen();
    for (int r = 1; r <= 25; ++r) {
        for (int col = 1; col <= 80; ++col) {
            // ASSERT ends the test at the first wrong cell; EXPECT could report up to 2000 of them
            // twice over.
            ASSERT_EQ(c.state().character(r, col), ' ');
            ASSERT_EQ(c.state().attribute(r, col), 9);
        }
    }
    EXPECT_EQ(c.state().row, 1);
    EXPECT_EQ(c.state().column, 1);
}

TEST(Refusals, AValueOutsideItsRangeIsError5AndChangesNothing) {
    struct Case {
        const char* what;
        void (*call)(Console&);
    };
    // Most values lie just past a limit: rows run from 1 to 25, columns to 80, foregrounds from 0
    // to 31, backgrounds to 7 and borders to 15. A window's top may not be below its bottom.
    const Case cases[] = {
        {"row 0", [](Console& c) { c.setCursor(0, 1); }},
        {"row 26", [](Console& c) { c.setCursor(26, 1); }},
        {"column 81", [](Console& c) { c.setCursor(1, 81); }},
        {"visible 2", [](Console& c) { c.setCursor(1, 1, 2); }},
        {"foreground 32", [](Console& c) { c.setColours(32); }},
        {"foreground -1", [](Console& c) { c.setColours(-1); }},
        {"background 8", [](Console& c) { c.setColours(1, 8); }},
        {"border 16", [](Console& c) { c.setColours(1, 2, 16); }},
        {"window 0", [](Console& c) { c.setTextWindow(0, 25); }},
        {"window upside down", [](Console& c) { c.setTextWindow(10, 9); }},
        {"window 26", [](Console& c) { c.setTextWindow(1, 26); }},
        {"width 132", [](Console& c) { c.setScreenWidth(132); }},
        {"mode 9", [](Console& c) { c.selectTextMode(9, 1); }},
        {"tune", [](Console& c) { c.playTune("X"); }},
    };
    for (const Case& k : cases) {
        // Each case gets a console of its own, with colours, cursor and text set first, so that a
        // refused call which resets or half applies something shows up in the comparison with
        // `before`.
        test::InMemoryConsole c;
        c.setColours(3, 1, 2);
        c.setCursor(4, 5);
        c.writeText("kept");
        const ConsoleState before = c.state();
        try {
            k.call(c);
            // This records the failure without throwing, so the state is still compared
            // afterwards.
            ADD_FAILURE() << k.what << " was accepted";
        } catch (const RuntimeError& e) {
            // InMemoryConsole hands the console raiseIllegalFunctionCall, which is how a refusal
            // arrives here as a RuntimeError with a number.
            EXPECT_EQ(e.number(), 5) << k.what;
        }
        EXPECT_TRUE(c.state() == before) << k.what << " changed the console";
    }
}

TEST(Refusals, AConsoleWithoutTheProgramsRaiserThrowsItsOwnRefusal) {
    // No program line, no error number: the console's own error, with what
    // was refused; also where the program's raiser returns.
    static int raised = 0;
    for (const RaiseRefusal raise : {RaiseRefusal{nullptr}, RaiseRefusal{[](const std::string&) { ++raised; }}}) {
        test::MemoryDevice device;
        Console c(device, raise);
        try {
            c.setCursor(26, 1);
            ADD_FAILURE() << "row 26 was accepted";
        } catch (const ValueRefused& e) {
            EXPECT_STREQ(e.what(), "cursor row");
        }
        try {
            c.playTune("X");
            ADD_FAILURE() << "the tune was accepted";
        } catch (const ValueRefused& e) {
            EXPECT_STREQ(e.what(), "tune: unknown command X");
        }
    }
    // The null raiser adds nothing; the counting one is called once for the cursor and once for
    // the tune, and each time the console throws after it has returned.
    EXPECT_EQ(raised, 2) << "the raiser is asked first";
}

TEST(WriteNumber, StandardTextForm) {
    struct Case {
        float value;
        const char* text;
    };
    // A number takes a blank or a minus in front and a blank behind. A fraction has no zero before
    // its point, and 1e10 is written with an exponent.
    for (const Case& k : {Case{3, " 3 "}, Case{-12, "-12 "}, Case{0, " 0 "}, Case{16080, " 16080 "},
                          Case{0.5f, " .5 "}, Case{-2.25f, "-2.25 "}, Case{1e10f, " 1E+10 "}}) {
        EXPECT_EQ(numberText(k.value), k.text) << k.value;
    }
    test::InMemoryConsole c;
    c.setCursor(5, 26);
    c.writeNumber(16000);
    c.writeLine();
    // Sign place, five digits and trailing blank make seven characters, columns 26 to 32.
    EXPECT_EQ(rowText(c, 5, 26, 32), " 16000 ");
    EXPECT_EQ(c.state().row, 6);
}

TEST(Keys, QueuedKeysComeBackInOrderAndCaseApart) {
    test::InMemoryConsole c;
    // An empty queue can be asked with pollKey alone: readKey would have to wait, which the memory
    // device treats as a fault of the test.
    EXPECT_EQ(c.pollKey(), std::nullopt) << "an empty queue returns no key at once";
    c.device().queueKeys("dD\r\x1b");
    EXPECT_EQ(c.readKey(), Key::character('d'));
    EXPECT_EQ(c.readKey(), Key::character('D'));
    // readKey and pollKey take from the same queue, so the two can be mixed without losing the
    // order.
    EXPECT_EQ(c.pollKey(), kEnterKey);
    EXPECT_EQ(c.readKey(), kEscapeKey);
}

TEST(DateText, IsMonthDayYear) {
    const std::string date = test::InMemoryConsole().readDateText();
    // The length is asserted first because the indexing and substr below rely on it.
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    const int month = std::stoi(date.substr(0, 2));
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}

TEST(DateText, FieldsArePaddedAsPrintfPadsThem) {
    // The year may be short, long or before the common era in a clock set
    // wrong: each field as "%0*lld" writes it.
    const struct {
        long long value;
        // The width counts the sign and is a minimum: -5 in 4 is "-005", while 12345 in 4 keeps
        // all five digits. The smallest value is written as a subtraction because its magnitude
        // does not fit a long long, so code that negates it before formatting would overflow.
        std::size_t width;
    } kCases[] = {{1, 2}, {12, 2}, {0, 2}, {7, 4}, {987, 4}, {1987, 4}, {2026, 4}, {12345, 4},
                  {-5, 4}, {-1999, 4}, {-12345, 4}, {0, 4}, {9223372036854775807LL, 4},
                  {-9223372036854775807LL - 1, 4}};
    for (const auto& k : kCases) {
        char expected[32];
        // The `*` takes its width as an int, hence the cast from std::size_t.
        std::snprintf(expected, sizeof expected, "%0*lld", static_cast<int>(k.width), k.value);
        EXPECT_EQ(zeroPaddedNumber(k.value, k.width), expected) << k.value << " in " << k.width;
    }
}

// The set of cells, a word of 64 at a time: runs found across words, the
// last word short of a whole one, words read and set as the record does.
TEST(CellSet, FindsRunsAcrossWordsAndKeepsNoCellBeyondTheScreen) {
    CellSet cells;
    EXPECT_FALSE(cells.any());
    cells.setRange(60, 10);  // 60 to 69, across the first two words
    cells[1999] = true;
    EXPECT_TRUE(cells[60] && cells[69] && cells[1999]);
    EXPECT_FALSE(cells[59] || cells[70] || cells[1998]);
    // Ten cells of the range, four in the first word and six in the second, and the screen's last
    // cell.
    EXPECT_EQ(cells.count(), 11u);
    const struct {
        // `in` and `outside` are the first set and first unset cell at or after `from`; where
        // there is none before `end`, the answer is `end` itself. Cells 64 to 65 are all set, so
        // nextOutside gives 66, and from 70 to 1999 nothing is set, so nextIn gives 1999.
        std::size_t from, end, in, outside;
    } kCases[] = {
        {0, kCellCount, 60, 0}, {60, kCellCount, 60, 70}, {64, 66, 64, 66},
        {70, kCellCount, 1999, 70}, {70, 1999, 1999, 70}, {1999, kCellCount, 1999, kCellCount},
    };
    for (const auto& k : kCases) {
        EXPECT_EQ(cells.nextIn(k.from, k.end), k.in) << k.from;
        EXPECT_EQ(cells.nextOutside(k.from, k.end), k.outside) << k.from;
    }
    cells[1999] = false;
    EXPECT_FALSE(cells[1999]);
    CellSet copy;
    for (std::size_t k = 0; k < CellSet::kWords; ++k) copy.setWord(k, cells.word(k));
    EXPECT_EQ(copy, cells);
    CellSet all;
    // The 2000 cells fill 31 words and 16 bits of the last one. Setting that word to all ones must
    // keep just those 16, or count, all and the comparison of two sets would see cells that do not
    // exist.
    all.setWord(CellSet::kWords - 1, ~std::uint64_t{0});
    EXPECT_EQ(all.count(), kCellCount % CellSet::kWordBits) << "no cell beyond the last";
    EXPECT_FALSE(all.all());
    all.set();
    EXPECT_TRUE(all.all());
    EXPECT_EQ(all.count(), kCellCount);
    EXPECT_EQ(all.nextOutside(0, kCellCount), kCellCount);
}

}  // namespace
}  // namespace rvt
