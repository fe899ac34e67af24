#include "screen_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rvt {

void ShownCells::markShown(int row, int column, Cell cell, int length) {
    const std::size_t first = cellIndex(row, column);
    std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(first), length, cell);
    known.setRange(first, static_cast<std::size_t>(length));
}

namespace {

// Cells are compared a word of four at a time, as the page holds them.
constexpr std::size_t kCellsAWord = 4;

// The first cell from `from` on, short of `end`, that is not `cell` (`end`
// where there is none).
std::size_t sameCellsUntil(const ConsoleState& state, std::size_t from, std::size_t end, Cell cell) {
    std::uint16_t pair;
    std::memcpy(&pair, &cell, sizeof pair);
    const std::uint64_t pattern = pair * std::uint64_t{0x0001000100010001};
    for (; from + kCellsAWord <= end; from += kCellsAWord) {
        std::uint64_t word;
        std::memcpy(&word, state.cells.data() + 2 * from, sizeof word);
        if (const std::uint64_t differs = word ^ pattern; differs != 0) {
            // The first cell in the page's order: the lowest bytes on a
            // little-endian machine.
            constexpr bool kLowFirst = std::endian::native == std::endian::little;
            const int bit = kLowFirst ? std::countr_zero(differs) : std::countl_zero(differs);
            return from + static_cast<std::size_t>(bit) / 16;
        }
    }
    while (from < end && cellOf(state, from) == cell) ++from;
    return from;
}

}  // namespace

CellSet changedCells(const ConsoleState& state, const ShownCells& shown, const TerminalProfile& profile) {
    CellSet send;
    // Nothing known yet: every cell the program wrote.
    if (!shown.known.any()) return state.owned;
    // The cells the program wrote that the terminal is not known to show,
    // and those it shows otherwise: four cells that the terminal shows as
    // the state has them are passed over at once.
    static_assert(CellSet::kWordBits % kCellsAWord == 0 && kCellCount % kCellsAWord == 0);
    for (std::size_t k = 0; k < CellSet::kWords; ++k) {
        const std::uint64_t owned = state.owned.word(k);
        std::uint64_t changed = owned & ~shown.known.word(k);
        const std::uint64_t compared = owned & shown.known.word(k);
        const std::size_t first = k * CellSet::kWordBits;
        const std::size_t end = std::min(first + CellSet::kWordBits, kCellCount);
        for (std::size_t i = first; i < end && (compared >> (i - first)) != 0; i += kCellsAWord) {
            if (std::memcmp(shown.cells.data() + i, state.cells.data() + 2 * i, 2 * kCellsAWord) == 0) continue;
            for (std::size_t j = i; j < i + kCellsAWord; ++j) {
                const std::uint64_t bit = std::uint64_t{1} << (j - first);
                if ((compared & bit) != 0 && !profile.looksAlike(shown.cells[j], cellOf(state, j))) changed |= bit;
            }
        }
        send.setWord(k, changed);
    }
    return send;
}

Runs runsOf(const ConsoleState& state, const CellSet& send, std::size_t changed, const TerminalProfile& profile) {
    // No more runs than changed cells.
    Runs runs(changed);
    for (std::size_t first = 0; first < kCellCount; first += kColumns) {
        const std::size_t end = first + kColumns;
        const auto row = static_cast<std::uint8_t>(first / kColumns + 1);
        std::size_t i = send.nextIn(first, end);
        std::size_t changedEnd = i;  // the end of the changed cells from i on
        while (i < end) {
            if (i >= changedEnd) changedEnd = send.nextOutside(i, end);
            // The changed cells that follow and are the same cell as the
            // first; then, for a blank, the blanks that look like it.
            const Cell cell = cellOf(state, i);
            const auto column = static_cast<std::uint8_t>(i - first + 1);
            std::size_t next = i + 1;
            if (next == changedEnd || !profile.looksAlike(cellOf(state, next), cell)) {
                // Text: on while each cell is a run of its own, unlike the
                // cell after it.
                for (; next + 1 < changedEnd; ++next) {
                    if (profile.looksAlike(cellOf(state, next + 1), cellOf(state, next))) break;
                }
                if (next + 1 == changedEnd) next = changedEnd;
                runs.push(Run{row, column, static_cast<std::uint8_t>(next - i), cell, next - i == 1, true});
                i = next < changedEnd ? next : send.nextIn(next, end);
                continue;
            }
            if (cellOf(state, next) == cell) next = sameCellsUntil(state, next + 1, changedEnd, cell);
            const bool blank = profile.isBlank(cell);
            bool uniform = true;
            if (next < changedEnd && blank) {
                const std::uint64_t look = profile.pen(cell.attribute).blankLook();
                for (; next < changedEnd; ++next) {
                    const Cell other = cellOf(state, next);
                    if (other == cell) continue;
                    if (!profile.isBlank(other) || profile.pen(other.attribute).blankLook() != look) break;
                    uniform = false;
                }
            }
            runs.push(Run{row, column, static_cast<std::uint8_t>(next - i), cell, uniform, false});
            i = next < changedEnd ? next : send.nextIn(next, end);
        }
    }
    return runs;
}

}  // namespace rvt
