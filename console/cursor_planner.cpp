/*
 * Plans a cursor move by giving each candidate a byte limit that it must beat. cheapest begins
 * with the cursor address as the path to beat, then tries routes from the current place, the row's
 * start and home, each made of a vertical leg from upOrDown and a horizontal one from along. Both
 * legs rest on lineLeg, and along may also rewrite cells already shown. A plan holds only kinds,
 * counts and sizes; append later turns it into bytes, and needs the same sequences and cells that
 * the plan was measured with.
 */
#include "cursor_planner.h"

#include <cstdlib>

namespace rvt {

const std::string& CursorPlanner::stepOf(Counted direction) const {
    switch (direction) {
        case Counted::Down: return sequences_[&TerminalDescription::cursorDown];
        case Counted::Up: return sequences_[&TerminalDescription::cursorUp];
        case Counted::Right: return sequences_[&TerminalDescription::cursorRight];
        default: return sequences_[&TerminalDescription::cursorLeft];
    }
}

// Callers deal with `from` equal to `to` first. Each way must be strictly shorter than the bound,
// so a tie keeps the earlier one. With an address of 4 bytes, a counted move of 4 and a step of 1
// byte, going from column 10 to 7 takes three steps, 3 bytes.
std::optional<CursorLeg> CursorPlanner::lineLeg(Counted address, int from, int to, std::size_t limit) {
    const bool forward = to > from;
    const bool rows = address == Counted::RowAddress;
    const int steps = std::abs(to - from);
    const Counted counted = rows ? (forward ? Counted::Down : Counted::Up) : (forward ? Counted::Right : Counted::Left);
    // The first of the ways that is shortest: the address, the counted
    // move, the one-step move `steps` times.
    std::optional<CursorLeg> best;
    std::size_t bound = limit;
    // The address parameter counts from 0, hence `to - 1`. A length of 0 is passed over, as an
    // empty step is below. The leg keeps its numbers in single bytes, which the rows and columns
    // of a 25 by 80 screen fit.
    if (const std::size_t size = sequences_.countedLength(address, to - 1); size != 0 && size < bound) {
        best = CursorLeg{CursorLeg::Kind::Counted, address, static_cast<std::uint8_t>(to - 1), 0, 0, 0, size};
        bound = size;
    }
    if (const std::size_t size = sequences_.countedLength(counted, steps); size != 0 && size < bound) {
        best = CursorLeg{CursorLeg::Kind::Counted, counted, static_cast<std::uint8_t>(steps), 0, 0, 0, size};
        bound = size;
    }
    const std::string& step = stepOf(counted);
    if (const std::size_t size = step.size() * static_cast<std::size_t>(steps); !step.empty() && size < bound) {
        best = CursorLeg{CursorLeg::Kind::Steps, counted, static_cast<std::uint8_t>(steps), 0, 0, 0, size};
    }
    return best;
}

std::optional<CursorLeg> CursorPlanner::upOrDown(int from, int to, std::size_t limit) {
    // The default leg is Stay with size 0, a valid result; nullopt would make the caller drop the
    // whole route.
    if (from == to) return CursorLeg{};
    return lineLeg(Counted::RowAddress, from, to, limit);
}

std::optional<CursorLeg> CursorPlanner::along(int row, int from, int to, std::size_t limit,
                                              const CellsToWriteAgain& cells) {
    if (from == to) return CursorLeg{};
    const int steps = std::abs(to - from);
    std::optional<CursorLeg> best = lineLeg(Counted::ColumnAddress, from, to, limit);
    const std::size_t bound = best ? best->size : limit;
    // Writing again what the cells in between already show: each takes a
    // byte at least.
    if (to > from && static_cast<std::size_t>(steps) < bound) {
        if (const auto size = cells.length(row, from, to, bound)) {
            best = CursorLeg{CursorLeg::Kind::WrittenAgain, Counted::Kinds, 0, static_cast<std::uint8_t>(row),
                             static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), *size};
        }
    }
    return best;
}

CursorPath CursorPlanner::cheapest(std::optional<Position> from, Position to, const CellsToWriteAgain& cells) {
    CursorPath path;
    path.to = to;
    if (from && *from == to) return path;
    path.address = true;
    path.size = sequences_.addressLength(to.row, to.column);
    // Each limit is what remains of the best size after the parts already chosen. As every part is
    // strictly below its limit, the subtractions cannot wrap below zero and the new total is
    // always less than the old.
    auto tryFrom = [&](const std::string* first, Position start) {
        const std::size_t firstSize = first ? first->size() : 0;
        if (firstSize >= path.size) return;
        const auto vertical = upOrDown(start.row, to.row, path.size - firstSize);
        if (!vertical) return;
        const auto horizontal = along(to.row, start.column, to.column, path.size - firstSize - vertical->size, cells);
        if (!horizontal) return;
        // `first` is kept as a pointer to the string in the sequences, so that string must outlive
        // the path.
        path = CursorPath{first, *vertical, *horizontal, false, to, firstSize + vertical->size + horizontal->size};
    };
    // From the start of the row or from home where the cursor is not
    // already there: that way would only be longer by its first step.
    const std::string& carriageReturn = sequences_[&TerminalDescription::carriageReturn];
    const std::string& home = sequences_[&TerminalDescription::cursorHome];
    if (from) {
        tryFrom(nullptr, *from);
        if (!carriageReturn.empty() && from->column != 1) tryFrom(&carriageReturn, {from->row, 1});
    }
    // An unknown place compares unequal to {1, 1}, so home is then the one route tried against the
    // address.
    if (!home.empty() && from != Position{1, 1}) tryFrom(&home, {1, 1});
    return path;
}

void CursorPlanner::append(std::string& out, const CursorLeg& leg, const CellsToWriteAgain& cells) const {
    switch (leg.kind) {
        case CursorLeg::Kind::Stay:
            break;
        case CursorLeg::Kind::Steps:
            for (int k = 0; k < leg.times; ++k) out += stepOf(leg.counted);
            break;
        case CursorLeg::Kind::Counted:
            sequences_.appendCounted(out, leg.counted, leg.times);
            break;
        case CursorLeg::Kind::WrittenAgain:
            cells.append(out, leg.row, leg.from, leg.to);
            break;
    }
}

void CursorPlanner::append(std::string& out, const CursorPath& path, const CellsToWriteAgain& cells) const {
    if (path.address) {
        sequences_.appendAddress(out, path.to.row, path.to.column);
        return;
    }
    // The vertical leg must go first, since the horizontal one was measured on the target row and
    // may rewrite that row's cells. A path with no move has two Stay legs and adds nothing.
    if (path.first) out += *path.first;
    append(out, path.vertical, cells);
    append(out, path.horizontal, cells);
}

}  // namespace rvt
