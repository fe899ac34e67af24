// The comparison of the console's state with what the terminal shows: the
// changed cells, and those cells in runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hand_described_terminals.h"
#include "cursor_planner.h"
#include "screen_diff.h"

namespace rvt {
namespace {

using namespace test::terminals;

// Text written at a place of the screen in one attribute.
struct Written {
    // Both count from 1: in the cases below, column 80 of row 1 is the last of its row and column
    // 1 of row 2 comes after it.
    int row, column;
    std::string text;
    std::uint8_t attribute;
};

// Builds the program's side of the comparison. A cell takes two bytes, the glyph at 2 * i and its
// attribute at 2 * i + 1, and its owned bit says that the program wrote it. Cells outside the
// writes stay unowned, and of two writes to one cell the later wins.
ConsoleState stateWith(const std::vector<Written>& writes) {
    ConsoleState state;
    for (const Written& w : writes) {
        for (std::size_t k = 0; k < w.text.size(); ++k) {
            const std::size_t i = cellIndex(w.row, w.column + static_cast<int>(k));
            state.cells[2 * i] = static_cast<std::uint8_t>(w.text[k]);
            state.cells[2 * i + 1] = w.attribute;
            state.owned.set(i);
        }
    }
    return state;
}

// Builds the terminal's side from the same kind of list. Cells outside the writes stay unknown,
// which is what the first case of the changed cells rests on.
ShownCells shownWith(const std::vector<Written>& writes) {
    ShownCells shown;
    for (const Written& w : writes) {
        for (std::size_t k = 0; k < w.text.size(); ++k) {
            shown.markShown(w.row, w.column + static_cast<int>(k),
                            Cell{static_cast<std::uint8_t>(w.text[k]), w.attribute}, 1);
        }
    }
    return shown;
}

// Goes through the indexes upwards, so the positions come out row by row and the expected lists
// must be in that order too. With 80 columns, index 164 gives row 164 / 80 + 1 = 3 and column 164
// % 80 + 1 = 5.
std::vector<Position> positionsIn(const CellSet& cells) {
    std::vector<Position> positions;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (cells[i]) positions.push_back({static_cast<int>(i / kColumns) + 1, static_cast<int>(i % kColumns) + 1});
    }
    return positions;
}

// A cell counts as changed when the program owns it and the terminal's cell is unknown or looks
// different. Looks decide, not bytes: a blank in 0x1A and one in 0x1F differ in the foreground
// half alone and match, while 0x4F has another background and does not.
TEST(ScreenDiff, TheChangedCellsAreThoseThatShowOtherwise) {
    const TerminalDescription terminal = xterm();
    const TerminalProfile profile(terminal, ColourMode::Ansi16);
    const struct {
        const char* what;
        // What the terminal shows comes before what the program wrote. Both have one type, so the
        // compiler does not notice if a case swaps them.
        std::vector<Written> shown, state;
        std::vector<Position> changed;
    } kCases[] = {
        {"nothing known: every cell written", {}, {{3, 5, "ab", 7}}, {{3, 5}, {3, 6}}},
        {"shown as it is: nothing", {{3, 5, "ab", 7}}, {{3, 5, "ab", 7}}, {}},
        {"one glyph differs", {{3, 5, "ab", 7}}, {{3, 5, "aB", 7}}, {{3, 6}}},
        {"one attribute differs", {{3, 5, "ab", 7}}, {{3, 5, "a", 7}, {3, 6, "b", 0x0F}}, {{3, 6}}},
        {"a blank's foreground shows nothing", {{4, 1, "  ", 0x1A}}, {{4, 1, "  ", 0x1F}}, {}},
        {"a blank's background shows", {{4, 1, "  ", 0x1A}}, {{4, 1, " ", 0x1F}, {4, 2, " ", 0x4F}}, {{4, 2}}},
        {"a known cell the program never wrote is left", {{9, 9, "q", 7}}, {{9, 10, "r", 7}}, {{9, 10}}},
        {"a cell not known is sent", {{9, 9, "q", 7}}, {{9, 9, "qr", 7}}, {{9, 10}}},
    };
    for (const auto& k : kCases) {
        const ShownCells shown = shownWith(k.shown);
        const CellSet changed = changedCells(stateWith(k.state), shown, profile);
        EXPECT_EQ(positionsIn(changed), k.changed) << k.what;
    }
}

// The two flags of an expected run are uniform, then text. Text "ab" is text and not uniform,
// "xxxx" is uniform and not text, a lone letter is both, and six blanks whose foregrounds differ
// are neither, though they form one run.
TEST(ScreenDiff, TheChangedCellsGoInRunsOfCellsThatLookAlike) {
    const TerminalDescription terminal = xterm();
    const TerminalProfile profile(terminal, ColourMode::Ansi16);
    const struct {
        const char* what;
        std::vector<Written> state;
        // Qualified because inside a test body the plain name Run finds the member function of
        // testing::Test first.
        std::vector<rvt::Run> runs;
    } kCases[] = {
        {"text: each cell unlike the next", {{3, 5, "ab", 7}}, {{3, 5, 2, {'a', 7}, false, true}}},
        {"one glyph over and over", {{2, 1, "xxxx", 0x1F}}, {{2, 1, 4, {'x', 0x1F}, true, false}}},
        {"blanks that look alike, in two attributes",
         {{4, 10, "   ", 0x1E}, {4, 13, "   ", 0x1F}},
         {{4, 10, 6, {' ', 0x1E}, false, false}}},
        {"blanks on two backgrounds",
         {{4, 10, "  ", 0x1E}, {4, 12, "  ", 0x4E}},
         {{4, 10, 2, {' ', 0x1E}, true, false}, {4, 12, 2, {' ', 0x4E}, true, false}}},
        {"text, then a run", {{1, 1, "abxxx", 7}}, {{1, 1, 2, {'a', 7}, false, true}, {1, 3, 3, {'x', 7}, true, false}}},
        {"no run goes on into the next row",
         {{1, 80, "y", 7}, {2, 1, "z", 7}},
         {{1, 80, 1, {'y', 7}, true, true}, {2, 1, 1, {'z', 7}, true, true}}},
        {"a gap of unchanged cells ends a run",
         {{6, 1, "xx", 7}, {6, 4, "xx", 7}},
         {{6, 1, 2, {'x', 7}, true, false}, {6, 4, 2, {'x', 7}, true, false}}},
    };
    for (const auto& k : kCases) {
        const ConsoleState state = stateWith(k.state);
        // Sends what the program owns, with no look at a terminal, so these cases test the
        // grouping apart from the comparison.
        const CellSet send = state.owned;
        const Runs runs = runsOf(state, send, send.count(), profile);
        const std::vector<rvt::Run> got(runs.begin(), runs.end());
        // Ends the test on a mismatch, since the loop below indexes the expected runs by the
        // position of those found.
        ASSERT_EQ(got.size(), k.runs.size()) << k.what;
        for (std::size_t r = 0; r < got.size(); ++r) {
            const rvt::Run& g = got[r];
            const rvt::Run& w = k.runs[r];
            // The casts to int make byte-sized fields such as the glyph print as numbers and not
            // as characters.
            EXPECT_EQ(g, w) << k.what << ": run " << r << " is row " << int(g.row) << " column " << int(g.column)
                            << " length " << int(g.length) << " glyph " << int(g.cell.glyph) << " attribute "
                            << int(g.cell.attribute) << (g.uniform ? " uniform" : "") << (g.text ? " text" : "");
        }
    }
}

// A run of text is gone through as the runs of one cell it holds.
TEST(ScreenDiff, EachRunTakesTextCellByCell) {
    const TerminalDescription terminal = xterm();
    const TerminalProfile profile(terminal, ColourMode::Ansi16);
    const ConsoleState state = stateWith({{1, 1, "abxxx", 7}});
    const Runs runs = runsOf(state, state.owned, state.owned.count(), profile);
    std::vector<rvt::Run> each;
    forEachRun(state, runs, [&](const rvt::Run& run) {
        each.push_back(run);
        // True asks for the next run.
        return true;
    });
    // The run of text "ab" comes out as two runs of one cell, now marked uniform and no longer
    // text, while the run of three x is handed on as it is.
    const std::vector<rvt::Run> expected = {
        {1, 1, 1, {'a', 7}, true, false}, {1, 2, 1, {'b', 7}, true, false}, {1, 3, 3, {'x', 7}, true, false}};
    EXPECT_EQ(each, expected);
    int taken = 0;
    // Returns true at the first run (1 < 2) and false at the second (2 < 2), so the third of the
    // three runs must not be reached.
    forEachRun(state, runs, [&](const rvt::Run&) { return ++taken < 2; });
    EXPECT_EQ(taken, 2) << "stops once told";
}

}  // namespace
}  // namespace rvt
