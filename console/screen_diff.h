// The comparison of screens: which cells of the console's state differ
// from what the terminal shows, and those cells in runs, each of which goes
// out in one piece. A blank counts by what it shows (its pen's blank
// look), so that two blanks that look alike are no change. Pure: it reads
// the state, what is shown and the profile's glyph and pen tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "terminal_profile.h"

namespace rvt {

// What the terminal shows, as far as the painter knows: its cells, and
// which of them are known.
struct ShownCells {
    std::array<Cell, kCellCount> cells{};
    CellSet known;
    // Cells `column` to `column` + `length` - 1 of `row` now show `cell`.
    void markShown(int row, int column, Cell cell, int length);
};

// A run of changed cells in one row that look alike: it goes out in one
// piece, written, repeated or erased. Or text: changed cells each of which
// looks unlike the next, each a run of its own, kept together so that a
// row of text is gone through in one loop.
struct Run {
    std::uint8_t row;
    std::uint8_t column;
    std::uint8_t length;
    Cell cell;     // the first cell; the others look alike (not in text)
    bool uniform;  // every cell of the run is that very cell
    bool text;
    bool operator==(const Run&) const = default;
};

// The runs of a screen update, in the room for as many as it has changed
// cells: taken at once, and touched only as far as the runs fill it.
class Runs {
public:
    explicit Runs(std::size_t most) : runs_(std::make_unique_for_overwrite<Run[]>(most)) {}
    void push(const Run& run) { runs_[size_++] = run; }
    const Run* begin() const { return runs_.get(); }
    const Run* end() const { return runs_.get() + size_; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<Run[]> runs_;
    std::size_t size_ = 0;
};

// The cells the program wrote that the terminal is not known to show, and
// those it shows otherwise (every cell the program wrote where nothing is
// known).
CellSet changedCells(const ConsoleState& state, const ShownCells& shown, const TerminalProfile& profile);

// The changed cells (`changed` of them, in `send`) in runs, row by row.
Runs runsOf(const ConsoleState& state, const CellSet& send, std::size_t changed, const TerminalProfile& profile);

// Calls `each` with every run in turn, a run of text as the runs of one
// cell it holds, until `each` returns false.
template <class Each>
void forEachRun(const ConsoleState& state, const Runs& runs, Each each) {
    for (const Run& run : runs) {
        if (!run.text) {
            if (!each(run)) return;
            continue;
        }
        for (int k = 0; k < run.length; ++k) {
            const auto column = static_cast<std::uint8_t>(run.column + k);
            if (!each(Run{run.row, column, 1, cellOf(state, cellIndex(run.row, column)), true, false})) return;
        }
    }
}

}  // namespace rvt
