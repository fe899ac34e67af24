// The cursor planner: the cheapest way the terminal has from where its
// cursor stands to a cell of the screen, weighed by the length of each way
// in the entry's own sequences (as ncurses' mvcur weighs them apart from
// the screen update). Every way is weighed by its length; the bytes are
// made only for the way taken. No I/O; nothing thrown but bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "terminal_sequences.h"

namespace rvt {

// A cell of the screen, rows and columns from 1.
struct Position {
    int row;
    int column;
    bool operator==(const Position&) const = default;
};

// Cells already shown that the cursor can pass over by writing them again:
// what the painter knows of the terminal, which the planner does not.
class CellsToWriteAgain {
public:
    // The bytes that write cells `from` to `to` - 1 of `row` again as the
    // terminal shows them, in the pen and character set in force; none
    // where any of them cannot be, or they come to `limit` bytes or more.
    virtual std::optional<std::size_t> length(int row, int from, int to, std::size_t limit) const = 0;
    virtual void append(std::string& out, int row, int from, int to) const = 0;

protected:
    CellsToWriteAgain() = default;
    CellsToWriteAgain(const CellsToWriteAgain&) = default;
    CellsToWriteAgain& operator=(const CellsToWriteAgain&) = default;
    ~CellsToWriteAgain() = default;
};

// No cell can be written again (nothing known of what the terminal shows).
class NoCellsToWriteAgain final : public CellsToWriteAgain {
public:
    std::optional<std::size_t> length(int, int, int, std::size_t) const override { return std::nullopt; }
    void append(std::string&, int, int, int) const override {}
};

// One leg of a path, down or up, or along the row: no move at all, a
// capability without parameters sent `times` times in a row, a counted
// capability, or the glyphs of cells `from` to `to` - 1 of `row` written
// again.
struct CursorLeg {
    using Counted = TerminalSequences::Counted;
    enum class Kind : std::uint8_t { Stay, Steps, Counted, WrittenAgain };
    Kind kind = Kind::Stay;
    Counted counted = Counted::Kinds;  // Counted, by `times`; Steps: the direction of its step
    std::uint8_t times = 0;
    std::uint8_t row = 0, from = 0, to = 0;  // WrittenAgain
    std::size_t size = 0;
    bool operator==(const CursorLeg&) const = default;
};

// A path: a first step without parameters (the carriage return, home, or
// none), then the leg down or up and the leg along the row; or the cursor
// address where no path is shorter. No move at all where the cursor
// stands there already.
struct CursorPath {
    const std::string* first = nullptr;
    CursorLeg vertical, horizontal;
    bool address = false;
    Position to{1, 1};
    std::size_t size = 0;
};

class CursorPlanner {
public:
    using Counted = TerminalSequences::Counted;

    // The planner reads the sequences and their lengths, which are worked
    // out as they are first asked for.
    explicit CursorPlanner(TerminalSequences& sequences) : sequences_(sequences) {}

    // The cheapest path from `from` (none: the cursor's place is not
    // known) to `to`: the cursor address, unless a path from where the
    // cursor stands, from the start of its row or from home is shorter.
    CursorPath cheapest(std::optional<Position> from, Position to, const CellsToWriteAgain& cells);
    // The shortest leg along `row` from column `from` to `to`, shorter
    // than `limit` bytes: the column address, the counted move, the
    // one-step move, or the cells between written again. None where each
    // is `limit` bytes or more.
    std::optional<CursorLeg> along(int row, int from, int to, std::size_t limit, const CellsToWriteAgain& cells);
    // The shortest leg from row `from` to `to`, shorter than `limit` bytes.
    std::optional<CursorLeg> upOrDown(int from, int to, std::size_t limit);

    void append(std::string& out, const CursorPath& path, const CellsToWriteAgain& cells) const;
    void append(std::string& out, const CursorLeg& leg, const CellsToWriteAgain& cells) const;

private:
    // The shortest leg along a row or a column (`address`: ColumnAddress
    // or RowAddress) by the address, the counted move or the one-step move.
    std::optional<CursorLeg> lineLeg(Counted address, int from, int to, std::size_t limit);
    // The one-step move in a direction (Down, Up, Right, Left).
    const std::string& stepOf(Counted direction) const;

    TerminalSequences& sequences_;
};

}  // namespace rvt
