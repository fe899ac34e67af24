// The cursor planner: the cheapest way from the cursor to a cell, weighed
// by the entry's own sequences.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cursor_planner.h"
#include "hand_described_terminals.h"
#include "sequence_audit.h"

namespace rvt {
namespace {

using namespace test::terminals;

// Cells that can be written again, one byte each: the letter of their column.
class LettersShown final : public CellsToWriteAgain {
public:
    // The limit is exclusive: columns 10 to 12 take two bytes, which passes a limit of 3 and is
    // refused at a limit of 2. The column `to` is not counted, since the cursor ends on it without
    // writing it. A `to` left of `from` wraps round to a huge size and so comes back as none under
    // any ordinary limit.
    std::optional<std::size_t> length(int, int from, int to, std::size_t limit) const override {
        const auto size = static_cast<std::size_t>(to - from);
        return size < limit ? std::optional<std::size_t>(size) : std::nullopt;
    }
    // Columns count from 1, so column 10 gives 'a' + 9, which is 'j', and the cells 10 and 11 give
    // "jk". An empty or backward range adds nothing.
    void append(std::string& out, int, int from, int to) const override {
        for (int column = from; column < to; ++column) out += static_cast<char>('a' + column - 1);
    }
};

// The terminal is kept as a function, so its description is built inside the test and not while
// the static table is set up.
struct Move {
    const char* what;
    TerminalDescription (*terminal)();
    std::optional<Position> from;  // none: not known
    Position to;
    const char* bytes;
};

// The expected bytes follow from counting: from (5, 10) to (6, 1) a return and "ESC [ 6 d" take
// five bytes against six for "ESC [ 6 ; 1 H", and two backspaces beat the four bytes of a counted
// move left.
const Move kMoves[] = {
    {"already there", xterm, Position{5, 10}, {5, 10}, ""},
    {"two right: the counted move", xterm, Position{5, 10}, {5, 12}, "\x1b[2C"},
    {"two left: the one-byte step twice", xterm, Position{5, 10}, {5, 8}, "\b\b"},
    {"far left: the column address", xterm, Position{10, 70}, {10, 2}, "\x1b[2G"},
    {"next row's start: return, then the row address", xterm, Position{5, 10}, {6, 1}, "\r\x1b[6d"},
    {"one down: no line feed, the row address", xterm, Position{3, 1}, {4, 1}, "\x1b[4d"},
    {"one up: the one-step move", xterm, Position{4, 1}, {3, 1}, "\x1b[A"},
    {"home from nowhere known", xterm, std::nullopt, {1, 1}, "\x1b[H"},
    {"the middle from nowhere known: the address", xterm, std::nullopt, {12, 40}, "\x1b[12;40H"},
    {"one up on GNU screen: its two-byte reverse index", screen256, Position{4, 1}, {3, 1}, "\x1bM"},
    {"two right on a vt100: no padding", vt100, Position{5, 10}, {5, 12}, "\x1b[2C"},
    {"two down on a vt100: the counted move", vt100, Position{5, 10}, {7, 10}, "\x1b[2B"},
    {"a vt100 without a column address: the address", vt100, std::nullopt, {1, 5}, "\x1b[1;5H"},
};

TEST(CursorPlanner, TakesTheCheapestWayAndWeighsItByItsBytes) {
    const NoCellsToWriteAgain nothingShown;
    for (const Move& m : kMoves) {
        const TerminalDescription terminal = m.terminal();
        TerminalSequences sequences(terminal, false);
        CursorPlanner planner(sequences);
        const CursorPath path = planner.cheapest(m.from, m.to, nothingShown);
        std::string out;
        planner.append(out, path, nothingShown);
        EXPECT_EQ(out, m.bytes) << m.what << ": " << test::readable(out);
        // The planner chooses by size, so a wrong weight could pick a longer way even while the
        // bytes sent still land on the right cell.
        EXPECT_EQ(path.size, out.size()) << m.what << ": the weight is the bytes sent";
    }
}

TEST(CursorPlanner, WritesCellsAgainWhereThatIsShorter) {
    const TerminalDescription terminal = xterm();
    TerminalSequences sequences(terminal, false);
    CursorPlanner planner(sequences);
    const LettersShown letters;
    const struct {
        Position from, to;
        const char* bytes;
    } kCases[] = {
        {{5, 10}, {5, 12}, "jk"},      // two cells against "ESC [ 2 C"
        {{5, 10}, {5, 13}, "jkl"},     // three cells against four bytes
        {{5, 10}, {5, 14}, "\x1b[4C"}, // four cells are no shorter
        {{5, 10}, {5, 8}, "\b\b"},     // no writing backwards
    };
    for (const auto& k : kCases) {
        const CursorPath path = planner.cheapest(k.from, k.to, letters);
        std::string out;
        planner.append(out, path, letters);
        EXPECT_EQ(out, k.bytes) << k.to.column << ": " << test::readable(out);
        EXPECT_EQ(path.size, out.size());
    }
}

TEST(CursorPlanner, ALegIsNoneWhereNothingIsShorterThanTheLimit) {
    const TerminalDescription terminal = xterm();
    TerminalSequences sequences(terminal, false);
    CursorPlanner planner(sequences);
    const NoCellsToWriteAgain nothingShown;
    // Limits are exclusive here too: "ESC [ 2 C" does not pass a limit of 4, but does pass the
    // limit of 5 below.
    EXPECT_FALSE(planner.along(5, 10, 12, 4, nothingShown)) << "the counted move takes four bytes";
    const auto leg = planner.along(5, 10, 12, 5, nothingShown);
    ASSERT_TRUE(leg);
    EXPECT_EQ(leg->kind, CursorLeg::Kind::Counted);
    EXPECT_EQ(leg->size, 4u);
    // Staying on the row is exempt from the exclusive limit; by the plain rule a size of 0 would
    // fail against a limit of 0.
    const auto stay = planner.upOrDown(7, 7, 0);
    ASSERT_TRUE(stay) << "no move is always short enough";
    EXPECT_EQ(stay->kind, CursorLeg::Kind::Stay);
    // Without any way down but the line feed, which the line discipline
    // may turn into a carriage return too, no path goes down by steps.
    TerminalDescription lineFeedOnly = vt100();
    lineFeedOnly.parmDown.clear();
    TerminalSequences feedSequences(lineFeedOnly, false);
    CursorPlanner feedPlanner(feedSequences);
    // The limit of 100 rules out length as the reason for the refusal.
    EXPECT_FALSE(feedPlanner.upOrDown(5, 6, 100));
    std::string out;
    // With no separate way down, the path falls back to the full address, six bytes, though the
    // column already matches.
    feedPlanner.append(out, feedPlanner.cheapest(Position{5, 1}, {6, 1}, nothingShown), nothingShown);
    EXPECT_EQ(out, "\x1b[6;1H") << test::readable(out);
}

}  // namespace
}  // namespace rvt
