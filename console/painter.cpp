#include "painter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace rvt {

namespace {

constexpr std::size_t kLastCell = kCellCount - 1;

// The numbers of "ESC [ numbers m", where a sequence is just that.
std::optional<std::string_view> renditionNumbers(const std::string& sequence) {
    constexpr std::size_t kIntroducerAndFinal = 3;
    if (sequence.size() <= kIntroducerAndFinal || sequence.compare(0, 2, "\x1b[") != 0 || sequence.back() != 'm') {
        return std::nullopt;
    }
    const std::string_view inner(sequence.data() + 2, sequence.size() - kIntroducerAndFinal);
    const bool plain = std::all_of(inner.begin(), inner.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
    if (!plain || inner.front() == ';' || inner.back() == ';') return std::nullopt;
    return inner;
}

// Appends the merged rendition (see mergedRendition) where there is one.
bool appendMergedRendition(std::string& out, const std::string& foreground, const std::string& background) {
    const auto first = renditionNumbers(foreground);
    const auto second = renditionNumbers(background);
    if (!first || !second) return false;
    // Made in place and appended in one piece where it is as short as
    // renditions are.
    constexpr std::size_t kShort = 64;
    std::array<char, kShort> merged;
    const std::size_t size = first->size() + second->size() + 4;
    if (size > merged.size()) {
        out += "\x1b[";
        out += *first;
        out += ';';
        out += *second;
        out += 'm';
        return true;
    }
    char* p = merged.data();
    *p++ = '\x1b';
    *p++ = '[';
    p = std::copy(first->begin(), first->end(), p);
    *p++ = ';';
    p = std::copy(second->begin(), second->end(), p);
    *p++ = 'm';
    out.append(merged.data(), size);
    return true;
}

}  // namespace

std::optional<std::string> mergedRendition(const std::string& foreground, const std::string& background) {
    std::string merged;
    if (!appendMergedRendition(merged, foreground, background)) return std::nullopt;
    return merged;
}

Painter::Painter(TerminalProfile& profile)
    : profile_(profile),
      planner_(profile.sequences),
      backColourErase_(profile[&Entry::backColourErase]),
      eraseOneLength_(profile[&Entry::eraseCharacters].empty()
                          ? kNoErase
                          : profile.sequences.countedLength(TerminalSequences::Counted::EraseCharacters, 1)) {
    model_.marginsOn = profile[&Entry::automaticMargins];
    if (!profile_.usesLineDrawing) model_.lineDrawing = false;
}

void Painter::followWindowWidth(std::optional<int> columns) {
    rowsEndAtTheWindowsEdge_ = columns == kColumns;
    // Glyphs already written into a row's last column wrap as the window
    // they went to did: the cursor's place after them is no longer known.
    model_.wrapsTo.reset();
}


void Painter::forgetTheTerminal() {
    model_.pen = PenKey::unknown();
    model_.cursor.reset();
    model_.wrapsTo.reset();
    model_.cursorVisible.reset();
    if (profile_.usesLineDrawing) model_.lineDrawing.reset();
}

void Painter::cursorRestored() {
    model_.cursor.reset();
    model_.wrapsTo.reset();
    model_.pen = PenKey::unknown();
    if (profile_.usesLineDrawing) model_.lineDrawing.reset();
}

// The model's cells lie as the console's page does: a glyph and its
// attribute for each cell.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, attribute) == 1);

void Painter::adopt(const ConsoleState& state) {
    std::memcpy(cells_.cells.data(), state.cells.data(), kPageBytes);
    cells_.known = state.owned;
    if (state.cursorPlaced) model_.cursor = Position{state.row, state.pendingWrap ? kColumns : state.column};
    model_.cursorVisible = state.cursorVisible;
}

bool Painter::canInsert() const {
    return (!entry(&Entry::enterInsert).empty() && !entry(&Entry::exitInsert).empty()) || !entry(&Entry::parmInsert).empty() ||
           !entry(&Entry::insertCharacter).empty();
}

std::optional<std::size_t> Painter::CellsShownInForce::length(int row, int from, int to, std::size_t limit) const {
    // Only where the pen in force is known, and each cell shows what it
    // shows in that pen and character set.
    const Model& model = painter_.model_;
    const TerminalProfile& profile = painter_.profile_;
    if (!model.pen.known()) return std::nullopt;
    std::size_t size = 0;
    const std::uint64_t blankInForce = model.pen.blankLook();
    for (int column = from; column < to; ++column) {
        const std::size_t i = cellIndex(row, column);
        const Cell shown = painter_.cells_.cells[i];
        const Glyph& glyph = profile.glyph(shown.glyph);
        const PenKey shownPen = profile.penOf(shown);
        const bool possible = painter_.cells_.known[i] &&
                              (glyph.blank ? shownPen.blankLook() == blankInForce : shownPen == model.pen) &&
                              (glyph.writtenAsSpace || model.lineDrawing == glyph.lineDrawing);
        size += glyph.size;
        if (!possible || size >= limit) return std::nullopt;
    }
    return size;
}

void Painter::CellsShownInForce::append(std::string& out, int row, int from, int to) const {
    for (int column = from; column < to; ++column) {
        out += painter_.profile_.glyph(painter_.cells_.cells[cellIndex(row, column)].glyph).text();
    }
}

void Painter::moveTo(std::string& out, int row, int column) {
    const Position to{row, column};
    if (model_.cursor && *model_.cursor == to) return;
    if (!entry(&Entry::movesInAttributes) && model_.pen != PenKey{}) attributesOff(out);
    planner_.append(out, planner_.cheapest(model_.cursor, to, shownInForce_), shownInForce_);
    model_.cursor = to;
    model_.wrapsTo.reset();
}

void Painter::attributesOff(std::string& out) {
    out += entry(&Entry::attributesOff);
    model_.pen = PenKey{};
    if (model_.lineDrawing != false) {
        // sgr0 leaves the line-drawing set where it carries rmacs.
        const bool leavesLineDrawing = !entry(&Entry::exitLineDrawing).empty() && !entry(&Entry::attributesOff).empty() &&
                                       entry(&Entry::attributesOff).find(entry(&Entry::exitLineDrawing)) != std::string::npos;
        if (leavesLineDrawing) model_.lineDrawing = false;
    }
}

namespace {

// Counts the bytes that would be appended, where only their number counts.
struct ByteCount {
    std::size_t size = 0;
    ByteCount& operator+=(const std::string& bytes) {
        size += bytes.size();
        return *this;
    }
};

bool appendMergedRendition(ByteCount& out, const std::string& foreground, const std::string& background) {
    if (!renditionNumbers(foreground) || !renditionNumbers(background)) return false;
    // "ESC [" and "m" once for the two.
    constexpr std::size_t kSharedIntroducerAndFinal = 2;
    out.size += foreground.size() + background.size() - kSharedIntroducerAndFinal;
    return true;
}

}  // namespace

template <class Bytes>
void Painter::appendRendition(Bytes& out, PenKey from, PenKey pen) {
    if (pen.bold() && !from.bold()) out += entry(&Entry::bold);
    if (pen.blink() && !from.blink()) out += entry(&Entry::blink);
    if (pen.reverse() && !from.reverse()) out += entry(&Entry::reverse);
    if (pen.underline() && !from.underline()) out += entry(&Entry::underline);
    const TerminalColour foregroundColour = pen.foreground(), backgroundColour = pen.background();
    const bool foregroundChanges = foregroundColour != from.foreground();
    const bool backgroundChanges = backgroundColour != from.background();
    if (foregroundChanges && backgroundChanges) {
        // Both in one sequence where the entry's two are each one rendition.
        const std::string& foreground = profile_.sequences.colour(foregroundColour, true);
        const std::string& background = profile_.sequences.colour(backgroundColour, false);
        if (!appendMergedRendition(out, foreground, background)) {
            out += foreground;
            out += background;
        }
    } else if (foregroundChanges) {
        out += profile_.sequences.colour(foregroundColour, true);
    } else if (backgroundChanges) {
        out += profile_.sequences.colour(backgroundColour, false);
    }
}

void Painter::setPen(std::string& out, PenKey pen) {
    if (model_.pen == pen) return;
    // An attribute is turned off by turning all of them off (sgr0), which
    // takes the colours with it.
    if (turnsOff(model_.pen, pen)) attributesOff(out);
    // A screen goes between a few pens many times over: the bytes from one
    // to the other are made once and kept, where they are short.
    const PenKey from = model_.pen;
    Rendition& kept = renditions_[(from.hash() ^ (pen.hash() * 3)) % renditions_.size()];
    if (kept.size != 0 && kept.from == from && kept.to == pen) {
        out.append(kept.bytes.data(), kept.size);
    } else {
        const std::size_t start = out.size();
        appendRendition(out, from, pen);
        if (const std::size_t size = out.size() - start; size != 0 && size <= kept.bytes.size()) {
            kept = Rendition{from, pen, static_cast<std::uint8_t>(size), {}};
            out.copy(kept.bytes.data(), size, start);
        }
    }
    model_.pen = pen;
}

std::size_t Painter::penChangeSize(PenKey from, PenKey pen) {
    if (from == pen) return 0;
    ByteCount bytes;
    const bool off = turnsOff(from, pen);
    if (off) bytes += entry(&Entry::attributesOff);
    appendRendition(bytes, off ? PenKey{} : from, pen);
    return bytes.size;
}

void Painter::setLineDrawing(std::string& out, bool on) {
    if (model_.lineDrawing == on) return;
    out += on ? entry(&Entry::enterLineDrawing) : entry(&Entry::exitLineDrawing);
    model_.lineDrawing = on;
}

Painter::GlyphRun Painter::glyphRun(const Glyph& glyph, int count) {
    const std::size_t writtenOut = glyph.size * static_cast<std::size_t>(std::max(count, 0));
    const GlyphRun written{GlyphRun::Kind::WrittenOut, count, writtenOut};
    if (count <= 1 || entry(&Entry::repeatCharacter).empty()) return written;
    if (const std::size_t rest = profile_.sequences.repeatAfterGlyphLength(count); rest != 0) {
        const std::size_t repeated = glyph.size + rest;
        return repeated < writtenOut ? GlyphRun{GlyphRun::Kind::GlyphAndRest, count, repeated} : written;
    }
    if (glyph.size == 1) {
        const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
        const std::size_t repeated = profile_.sequences.repeat(byte, count).size();
        if (repeated < writtenOut) return GlyphRun{GlyphRun::Kind::RepeatedByte, count, repeated};
    }
    return written;
}

void Painter::append(std::string& out, const Glyph& glyph, const GlyphRun& run) {
    switch (run.kind) {
        case GlyphRun::Kind::WrittenOut:
            if (glyph.size == 1) {
                out.append(static_cast<std::size_t>(std::max(run.count, 0)), glyph.bytes[0]);
            } else {
                for (int k = 0; k < run.count; ++k) out += glyph.text();
            }
            break;
        case GlyphRun::Kind::GlyphAndRest:
            out += glyph.text();
            profile_.sequences.appendRepeatAfterGlyph(out, run.count);
            break;
        case GlyphRun::Kind::RepeatedByte:
            out += profile_.sequences.repeat(static_cast<unsigned char>(glyph.bytes[0]), run.count);
            break;
    }
}

void Painter::writeGlyph(std::string& out, const Glyph& glyph, int count) {
    // A blank is the same in either character set.
    if (!glyph.writtenAsSpace) setLineDrawing(out, glyph.lineDrawing);
    append(out, glyph, glyphRun(glyph, count));
}

Painter::RunWays Painter::runWays(int column, Cell cell, int length, PenKey pen) {
    RunWays ways;
    const Glyph& glyph = profile_.glyph(cell.glyph);
    const int last = column + length - 1;
    // The run written, or erased where erasing shows its colours. With the
    // margins on, a repeat ends short of the row's last two columns, which
    // are written out: libvterm loses a glyph written into the last column
    // right after a repeat.
    constexpr int kLastRepeatedColumn = kColumns - 2;
    const int writtenOut = model_.marginsOn ? std::clamp(last - kLastRepeatedColumn, 0, length) : 0;
    ways.repeated = glyphRun(glyph, length - writtenOut);
    ways.tail = GlyphRun{GlyphRun::Kind::WrittenOut, writtenOut, glyph.size * static_cast<std::size_t>(writtenOut)};
    ways.written = ways.repeated.size + ways.tail.size;
    // The shorter erase, where erasing shows: to the end of the row, or the
    // run's count of characters.
    if (profile_.isBlank(cell) && erasingShows(pen)) {
        if (last == kColumns && !entry(&Entry::clearToLineEnd).empty()) {
            ways.erase = RunWays::Erase::ToLineEnd;
            ways.eraseSize = entry(&Entry::clearToLineEnd).size();
        }
        if (!entry(&Entry::eraseCharacters).empty()) {
            const std::size_t size = profile_.sequences.countedLength(TerminalSequences::Counted::EraseCharacters, length);
            if (ways.erase == RunWays::Erase::None || size < ways.eraseSize) {
                ways.erase = RunWays::Erase::Characters;
                ways.eraseSize = size;
            }
        }
    }
    return ways;
}

void Painter::paintRun(std::string& out, int row, int column, Cell cell, int length) {
    const Glyph& glyph = profile_.glyph(cell.glyph);
    if (length == 1 && !glyph.blank) {
        // One glyph that is no blank has one way: its bytes once, in its own
        // pen, with nothing to weigh but the move there.
        if (model_.wrapsTo && *model_.wrapsTo == Position{row, column}) model_.cursor = model_.wrapsTo;
        moveTo(out, row, column);
        setPen(out, profile_.penOf(cell));
        setLineDrawing(out, glyph.lineDrawing);
        out += glyph.text();
        model_.wrapsTo.reset();
        const std::size_t i = cellIndex(row, column);
        cells_.cells[i] = cell;
        cells_.known.set(i);
        if (column == kColumns) {
            model_.cursor.reset();
            if (row < kRows && model_.marginsOn && rowsEndAtTheWindowsEdge_) model_.wrapsTo = Position{row + 1, 1};
        } else {
            model_.cursor = Position{row, column + 1};
        }
        return;
    }
    const PenKey pen = penForRun(cell, model_.pen);
    const int last = column + length - 1;
    const RunWays ways = runWays(column, cell, length, pen);
    const std::size_t written = ways.written;
    using Erase = RunWays::Erase;
    const Erase erase = ways.erase;
    const std::size_t eraseSize = ways.eraseSize;
    const bool writeScrolls = row == kRows && last == kColumns && lastCellScrolls();
    // An erase leaves the cursor where the run begins, writing it past the
    // run, where the next change most often begins: the way there counts.
    std::size_t eraseCost = eraseSize;
    if (erase != Erase::None && eraseCost <= written && last < kColumns) {
        // Only a way past the run within what the erase saves can keep it.
        const std::size_t saved = written - eraseCost;
        const auto past = planner_.along(row, column, last + 1, saved + 1, shownInForce_);
        eraseCost = past ? eraseCost + past->size : written + 1;
    }
    if (erase != Erase::None && (eraseCost <= written || writeScrolls)) {
        moveTo(out, row, column);
        setPen(out, pen);
        // The cursor stays where the run begins.
        if (erase == Erase::ToLineEnd) {
            out += entry(&Entry::clearToLineEnd);
        } else {
            profile_.sequences.appendCounted(out, TerminalSequences::Counted::EraseCharacters, length);
        }
        cells_.markShown(row, column, cell, length);
        return;
    }
    // Glyphs written on from the end of the row above land here by the
    // terminal's own wrap: no move.
    if (model_.wrapsTo && *model_.wrapsTo == Position{row, column}) model_.cursor = model_.wrapsTo;
    moveTo(out, row, column);
    setPen(out, pen);
    if (!profile_.isBlank(cell)) setLineDrawing(out, glyph.lineDrawing);
    append(out, glyph, ways.repeated);
    if (ways.tail.count > 0) append(out, glyph, ways.tail);
    model_.wrapsTo.reset();
    cells_.markShown(row, column, cell, length);
    if (last == kColumns) {
        model_.cursor.reset();  // the terminal's cursor stays on (or wraps from) the last column
        // A glyph written into the last column leaves the terminal wrapping
        // to the next row, where the margins are on.
        if (row < kRows && model_.marginsOn && rowsEndAtTheWindowsEdge_) model_.wrapsTo = Position{row + 1, 1};
    } else {
        model_.cursor = Position{row, last + 1};
    }
}

void Painter::paintLastCell(std::string& out, const ConsoleState& state) {
    // Where writing the last cell would scroll the screen, its glyph goes
    // into column 79 and the glyph of column 79 is inserted in front of it,
    // which pushes it into column 80. A terminal that cannot insert keeps
    // that one cell unwritten rather than scroll.
    if (!canInsert()) return;
    const Cell last = cellOf(state, kLastCell);
    const Cell before = cellOf(state, kLastCell - 1);
    moveTo(out, kRows, kColumns - 1);
    setPen(out, profile_.penOf(last));
    writeGlyph(out, profile_.glyph(last.glyph), 1);
    model_.cursor = Position{kRows, kColumns};
    moveTo(out, kRows, kColumns - 1);
    setPen(out, profile_.penOf(before));
    const Glyph& inserted = profile_.glyph(before.glyph);
    if (!entry(&Entry::enterInsert).empty() && !entry(&Entry::exitInsert).empty()) {
        if (!inserted.writtenAsSpace) setLineDrawing(out, inserted.lineDrawing);
        out += entry(&Entry::enterInsert);
        out += inserted.text();
        out += entry(&Entry::exitInsert);
    } else {
        out += entry(&Entry::parmInsert).empty() ? entry(&Entry::insertCharacter) : expand(entry(&Entry::parmInsert), 1);
        writeGlyph(out, inserted, 1);
    }
    model_.cursor = Position{kRows, kColumns};
    cells_.markShown(kRows, kColumns - 1, before, 1);
    cells_.markShown(kRows, kColumns, last, 1);
}

void Painter::paint(std::string& out, const ConsoleState& state, const Runs& runs, std::size_t enough,
                     std::optional<Cell> cleared) {
    const std::size_t start = out.size();
    int row = 0;
    for (const Run& run : runs) {
        if (!run.text && cleared && profile_.looksAlike(run.cell, *cleared)) continue;
        if (run.row != row) {
            if (out.size() - start > enough) break;
            row = run.row;
        }
        if (run.text) {
            paintText(out, state, run, cleared);
        } else {
            paintOne(out, state, run);
        }
    }
}

void Painter::paintOne(std::string& out, const ConsoleState& state, const Run& run) {
    const int row = run.row;
    const int column = run.column;
    const int length = run.length;
    const Cell cell = run.cell;
    const Glyph& glyph = profile_.glyph(cell.glyph);
    if (goesOnAsItIs(run, glyph)) {
        // What paintRun would send, found without weighing anything.
        out += glyph.text();
        model_.wrapsTo.reset();
        const std::size_t i = cellIndex(row, column);
        cells_.cells[i] = cell;
        cells_.known.set(i);
        model_.cursor = Position{row, column + 1};
        return;
    }
    // A run that writes the last cell while the margins are on, where it
    // cannot be erased instead, would scroll.
    const bool scrolls = row == kRows && column + length - 1 == kColumns && lastCellScrolls() &&
                         !(glyph.blank && erasingShows(penForRun(cell, model_.pen)) &&
                           (!entry(&Entry::eraseCharacters).empty() || !entry(&Entry::clearToLineEnd).empty()));
    if (scrolls && !entry(&Entry::marginsOff).empty()) {
        // Only the last cell needs the margins off: until it is written
        // the terminal's own wrap saves moves.
        out += entry(&Entry::marginsOff);
        model_.marginsOn = false;
        model_.wrapsTo.reset();
        paintRun(out, row, column, cell, length);
    } else if (scrolls) {
        if (length > 1) paintRun(out, row, column, cell, length - 1);
        paintLastCell(out, state);
    } else {
        paintRun(out, row, column, cell, length);
    }
}

void Painter::paintText(std::string& out, const ConsoleState& state, const Run& run, std::optional<Cell> cleared) {
    // Each cell as paint takes a run of one: the cells that goesOnAsItIs
    // would have written out, from where the cursor stands, go out
    // together; any other cell goes by paintOne.
    constexpr int kLastRepeatedColumn = kColumns - 2;
    const int row = run.row;
    int column = run.column;
    const int end = column + run.length;
    std::array<char, kColumns * Glyph::kMostBytes> written;
    while (column < end) {
        if (model_.cursor && model_.cursor->row == row && model_.cursor->column == column) {
            // In the pen and character set in force; a blank where it looks
            // the same in that pen and writing it is shorter than erasing it.
            const PenKey inForce = model_.pen;
            const std::optional<bool> lineDrawing = model_.lineDrawing;
            const std::uint64_t blankInForce = inForce.blankLook();
            const bool blanksGoOn = inForce.known() && (!erasingShows(inForce) || eraseOneLength_ > 1);
            // A blank that looks like the clear's is left as the clear left it.
            const std::uint64_t clearedLook = cleared ? profile_.pen(cleared->attribute).blankLook() : 0;
            const int from = column;
            std::size_t size = 0;
            for (; column < end && column <= kLastRepeatedColumn; ++column) {
                const std::size_t i = cellIndex(row, column);
                const Cell cell = cellOf(state, i);
                const Glyph& glyph = profile_.glyph(cell.glyph);
                const PenKey own = profile_.pen(cell.attribute);
                if (glyph.blank) {
                    if (!blanksGoOn || own.blankLook() != blankInForce || glyph.size != 1) break;
                    if (cleared && own.blankLook() == clearedLook) break;
                } else if (inForce != (glyph.reversed ? own.reversed() : own) || lineDrawing != glyph.lineDrawing) {
                    break;
                }
                std::memcpy(written.data() + size, glyph.bytes.data(), Glyph::kMostBytes);
                size += glyph.size;
                cells_.cells[i] = cell;
            }
            if (column > from) {
                out.append(written.data(), size);
                model_.wrapsTo.reset();
                cells_.known.setRange(cellIndex(row, from), static_cast<std::size_t>(column - from));
                model_.cursor->column = column;
                continue;
            }
        }
        const Run one{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), 1,
                      cellOf(state, cellIndex(row, column)), true, false};
        if (!(cleared && profile_.looksAlike(one.cell, *cleared))) paintOne(out, state, one);
        ++column;
    }
}

bool Painter::goesOnAsItIs(const Run& run, const Glyph& glyph) const {
    // One glyph where the cursor stands, short of the columns where the
    // margins and repeats count, in the pen and character set in force:
    // there is no move, no rendition and nothing shorter to weigh.
    constexpr int kLastRepeatedColumn = kColumns - 2;
    if (run.length != 1 || run.column > kLastRepeatedColumn || !model_.cursor || model_.cursor->row != run.row ||
        model_.cursor->column != run.column) {
        return false;
    }
    const PenKey own = profile_.pen(run.cell.attribute);
    if (!glyph.blank) return model_.pen == (glyph.reversed ? own.reversed() : own) && model_.lineDrawing == glyph.lineDrawing;
    // A blank in a pen whose blanks look alike is written in it, unless
    // erasing it is no longer than writing it.
    if (!model_.pen.known() || model_.pen.blankLook() != own.blankLook()) return false;
    return !erasingShows(model_.pen) || eraseOneLength_ > glyph.size;
}


std::uint8_t Painter::mostCommonBlank(const ConsoleState& state, const Runs& runs) const {
    // Blanks are counted by what they show: a blank in any attribute that
    // looks the same counts for each.
    std::array<int, 256> blanks{};
    for (const Run& run : runs) {
        const std::size_t first = cellIndex(run.row, run.column);
        if (run.text) {
            // Each cell a run of its own: its blanks counted one by one.
            for (std::size_t i = first; i < first + run.length; ++i) {
                if (profile_.isBlank(cellOf(state, i))) ++blanks[state.cells[2 * i + 1]];
            }
            continue;
        }
        if (!profile_.isBlank(run.cell)) continue;
        if (run.uniform) {
            blanks[run.cell.attribute] += run.length;
            continue;
        }
        for (std::size_t i = first; i < first + run.length; ++i) ++blanks[state.cells[2 * i + 1]];
    }
    std::array<std::uint8_t, 256> present;
    std::size_t kinds = 0;
    for (int a = 0; a < 256; ++a) {
        if (blanks[static_cast<std::size_t>(a)] != 0) present[kinds++] = static_cast<std::uint8_t>(a);
    }
    // The first attribute whose blanks and those that look like them are
    // the most (0 where there is no blank).
    std::uint8_t most = 0;
    int mostAlike = 0;
    for (std::size_t k = 0; k < kinds; ++k) {
        int alike = 0;
        for (std::size_t other = 0; other < kinds; ++other) {
            if (profile_.pen(present[k]).blankLook() == profile_.pen(present[other]).blankLook()) {
                alike += blanks[present[other]];
            }
        }
        if (alike > mostAlike) {
            most = present[k];
            mostAlike = alike;
        }
    }
    return most;
}

std::string Painter::clearScreenIn(const ConsoleState& state, std::uint8_t attribute, const Runs& runs) {
    std::string out;
    // The clear in the pen of the first glyph to be written after it, where
    // its blanks look the same: that pen is then already in force.
    const Cell blank{' ', attribute};
    PenKey pen = profile_.pen(attribute);
    forEachRun(state, runs, [&](const Run& run) {
        if (profile_.looksAlike(run.cell, blank)) return true;
        const PenKey first = profile_.penOf(run.cell);
        if (first.blankLook() == pen.blankLook() && erasingShows(first)) pen = first;
        return false;
    });
    setPen(out, pen);
    // The clear, or home and the erase to the screen's end where that is shorter.
    const std::string& clear = entry(&Entry::clearScreen);
    const std::string& toScreenEnd = entry(&Entry::clearToScreenEnd);
    const CursorPath home = toScreenEnd.empty() ? CursorPath{} : planner_.cheapest(model_.cursor, {1, 1}, shownInForce_);
    if (!toScreenEnd.empty() && (clear.empty() || home.size + toScreenEnd.size() < clear.size())) {
        planner_.append(out, home, shownInForce_);
        out += toScreenEnd;
    } else {
        out += clear;
    }
    model_.cursor = Position{1, 1};
    model_.wrapsTo.reset();
    cells_.cells.fill(blank);
    cells_.known.set();
    return out;
}

std::size_t Painter::leastBytesWithoutClear(const ConsoleState& state, const Runs& runs) {
    if (!entry(&Entry::movesInAttributes)) return 0;
    std::size_t least = 0;
    PenKey inForce = model_.pen;
    forEachRun(state, runs, [&](const Run& run) {
        // The last cell may go out another way, or not at all (paint).
        if (run.row == kRows && run.column + run.length - 1 == kColumns) return false;
        const PenKey pen = penForRun(run.cell, inForce);
        least += penChangeSize(inForce, pen);
        inForce = pen;
        if (run.length == 1 && !profile_.isBlank(run.cell)) {
            // One glyph goes out as its bytes (runWays, without the weighing).
            least += profile_.glyph(run.cell.glyph).size;
            return true;
        }
        const RunWays ways = runWays(run.column, run.cell, run.length, pen);
        least += ways.erase == RunWays::Erase::None ? ways.written : std::min(ways.written, ways.eraseSize);
        return true;
    });
    return least;
}

void Painter::paintChanges(std::string& out, const ConsoleState& state, const CellSet& send, std::size_t changed,
                           BeyondTheScreen beyond) {
    const Runs runs = runsOf(state, send, changed, profile_);
    const bool canClear = !entry(&Entry::clearScreen).empty() || !entry(&Entry::clearToScreenEnd).empty();
    // A repaint of every cell after the window changed size clears the
    // whole window, so that nothing drawn for the size before stays
    // beyond the screen.
    const bool clearsTheWindow = beyond == BeyondTheScreen::Unknown && send.all() && canClear;
    // A whole screen may cost fewer bytes when the screen is first cleared
    // in its most common blank: both ways are weighed, the shorter is taken.
    if (send.all() && state.owned.all()) {
        const std::uint8_t attribute = mostCommonBlank(state, runs);
        if (canClear && erasingShows(profile_.pen(attribute))) {
            // Each way starts from the same model; the terminal's profile,
            // with the expansions either way makes, is shared. The clear
            // replaces every cell the model holds, so the way with it reads
            // none of them: the cells are kept for the way without it only
            // where any is known (a screen drawn over a known one).
            const std::size_t least = clearsTheWindow ? kNoLimit : leastBytesWithoutClear(state, runs);
            const Model before = model_;
            const auto cellsBefore = cells_.known.any() ? std::make_unique<ShownCells>(cells_) : nullptr;
            std::string withClear = clearScreenIn(state, attribute, runs);
            // The clear leaves the runs that look like its blank shown.
            paint(withClear, state, runs, kNoLimit, Cell{' ', attribute});
            // Without the clear it cannot be shorter: the way with it stands.
            if (least >= withClear.size()) {
                out += withClear;
                return;
            }
            const auto cleared = std::make_unique<ShownCells>(cells_);
            const Model clearedModel = std::exchange(model_, before);
            if (cellsBefore) {
                cells_ = *cellsBefore;
            } else {
                cells_.known = CellSet{};
            }
            // Without the clear, painting stops once it is no shorter.
            std::string withoutClear;
            paint(withoutClear, state, runs, withClear.size());
            if (withClear.size() <= withoutClear.size()) {
                model_ = clearedModel;
                cells_ = *cleared;
                out += withClear;
                return;
            }
            out += withoutClear;
            return;
        }
    }
    // Cleared with the attributes off, where the clear cannot show the
    // screen's blanks: every cell is then painted over it.
    if (clearsTheWindow) clearTheWindow(out);
    paint(out, state, runs);
}

void Painter::clearTheWindow(std::string& out) {
    attributesOff(out);
    const std::string& clear = entry(&Entry::clearScreen);
    if (clear.empty()) {
        moveTo(out, 1, 1);
        out += entry(&Entry::clearToScreenEnd);
    } else {
        out += clear;
    }
    model_.cursor = Position{1, 1};
    model_.wrapsTo.reset();
    cells_.known = CellSet{};
}

void Painter::placeCursor(std::string& out, const ConsoleState& state) {
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (!model_.cursorVisible || *model_.cursorVisible != state.cursorVisible) {
        out += state.cursorVisible ? entry(&Entry::showCursor) : entry(&Entry::hideCursor);
        model_.cursorVisible = state.cursorVisible;
    }
}


void Painter::leave(std::string& out, const ConsoleState& state, ShowTheCursor show) {
    attributesOff(out);
    if (profile_.usesLineDrawing) setLineDrawing(out, false);
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (show == ShowTheCursor::Always && model_.cursorVisible != true) {
        out += entry(&Entry::showCursor);
        model_.cursorVisible = true;
    }
    if (entry(&Entry::automaticMargins) && !model_.marginsOn) {
        out += entry(&Entry::marginsOn);
        model_.marginsOn = true;
    }
}

void Painter::notice(std::string& out, const std::string& text, int width) {
    attributesOff(out);
    if (profile_.usesLineDrawing) setLineDrawing(out, false);
    if (!entry(&Entry::clearScreen).empty()) {
        out += entry(&Entry::clearScreen);
    } else {
        profile_.sequences.appendAddress(out, 1, 1);
        out += entry(&Entry::clearToScreenEnd);
    }
    // Short of the last column, so that it neither wraps nor scrolls.
    out += text.substr(0, static_cast<std::size_t>(std::max(0, width - 1)));
    model_.cursor.reset();
    model_.wrapsTo.reset();
}

}  // namespace rvt
