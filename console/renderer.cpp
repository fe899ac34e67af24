#include "renderer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "console/cp437.h"
#include "pc_colours.h"

namespace rvt {

using T = TerminalDescription;

namespace {

// The bits of ncv: attributes that the terminal cannot show together with
// colours.
constexpr int kNoColourUnderline = 2;
constexpr int kNoColourReverse = 4;
constexpr int kNoColourBlink = 8;
constexpr int kNoColourBold = 32;

constexpr std::size_t kLastCell = kCellCount - 1;
constexpr std::uint8_t kFullBlock = 219;  // █

std::size_t indexOf(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + column - 1); }

std::string repeated(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) out += text;
    return out;
}

// The shorter of two ways, where there are two.
void keepShorter(std::optional<std::string>& best, std::optional<std::string> other) {
    if (other && (!best || other->size() < best->size())) best = std::move(other);
}

bool lighter(int pcColour, int than) {
    auto luminance = [](int colour) {
        const std::uint32_t v = kPcPalette[static_cast<std::size_t>(colour)];
        return 299 * ((v >> 16) & 0xFF) + 587 * ((v >> 8) & 0xFF) + 114 * (v & 0xFF);
    };
    return luminance(pcColour) > luminance(than);
}

// The bytes that show a code page 437 glyph in the locale's character set,
// where it has the glyph: all of them in UTF-8, ASCII everywhere.
std::optional<std::string> inTheLocale(std::uint8_t code, const LocaleCharacters& characters) {
    const char32_t shown = cp437ToUnicode(code);
    std::string bytes;
    if (characters.wide[code]) return std::nullopt;
    if (characters.utf8) {
        appendUtf8(bytes, shown);
    } else if (shown < 0x80) {
        bytes.push_back(static_cast<char>(shown));
    } else if (!characters.narrow[code].empty()) {
        bytes = characters.narrow[code];
    } else {
        return std::nullopt;
    }
    return bytes;
}

bool isAsciiGraphic(std::optional<char> c) { return c && *c > ' ' && *c < 0x7F; }

}  // namespace

Cell cellOf(const ConsoleState& state, std::size_t index) {
    return Cell{state.cells[2 * index], state.cells[2 * index + 1]};
}

ColourDepth colourDepthOf(const TerminalDescription& terminal, ColourMode mode) {
    if (!terminal.hasColours()) return ColourDepth::None;
    if (terminal.directColour) return ColourDepth::Rgb;
    if (terminal.colours < 16) return ColourDepth::Eight;
    return mode == ColourMode::TrueColour ? ColourDepth::Rgb : ColourDepth::Sixteen;
}

Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal) {
    const ColourDepth depth = colourDepthOf(terminal, mode);
    int foreground = attribute & 15;
    int background = (attribute >> 4) & 7;
    Pen pen;
    pen.blink = (attribute & 0x80) != 0;
    if (mode == ColourMode::Monochrome) {
        // A monochrome display knows normal, bright, underlined, reverse and
        // invisible, each optionally blinking, in white and black.
        const bool bright = (foreground & 8) != 0;
        if ((foreground & 7) == 0 && (background == 7 || background == 0)) {
            foreground = bright ? 8 : 0;
        } else {
            pen.bold = bright;
            pen.underline = (foreground & 7) == 1;
            foreground = bright ? 15 : 7;
            background = 0;
        }
    }
    switch (depth) {
        case ColourDepth::None:
            // The monochrome look from attributes alone: a light background
            // shows as reverse, a high intensity as bold.
            pen.reverse = lighter(background, foreground);
            if (mode != ColourMode::Monochrome) pen.bold = (foreground & 8) != 0 && !pen.reverse;
            break;
        case ColourDepth::Eight:
            pen.foreground = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(foreground & 7))};
            pen.background = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(background))};
            pen.bold = pen.bold || (foreground & 8) != 0;
            break;
        case ColourDepth::Sixteen:
            pen.foreground = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(foreground))};
            pen.background = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(background))};
            break;
        case ColourDepth::Rgb:
            pen.foreground = {TerminalColour::Kind::Rgb, kPcPalette[static_cast<std::size_t>(foreground)]};
            pen.background = {TerminalColour::Kind::Rgb, kPcPalette[static_cast<std::size_t>(background)]};
            break;
    }
    // Only what the terminal has, and what it can turn off again.
    const bool canTurnOff = !terminal.attributesOff.empty();
    pen.bold = pen.bold && canTurnOff && !terminal.bold.empty();
    pen.blink = pen.blink && canTurnOff && !terminal.blink.empty();
    pen.reverse = pen.reverse && canTurnOff && !terminal.reverse.empty();
    pen.underline = pen.underline && canTurnOff && !terminal.underline.empty();
    if (depth != ColourDepth::None) {
        const int ncv = terminal.noColourVideo;
        if (ncv & kNoColourUnderline) pen.underline = false;
        if (ncv & kNoColourReverse) pen.reverse = false;
        if (ncv & kNoColourBlink) pen.blink = false;
        if (ncv & kNoColourBold) pen.bold = false;
    }
    return pen;
}

bool blanksLookAlike(const Pen& a, const Pen& b) {
    // Reversed or underlined, the foreground shows too: such a blank is
    // taken for what its whole pen shows.
    if (a.reverse || a.underline || b.reverse || b.underline) return a == b;
    return a.background == b.background;
}

std::optional<std::string> mergedRendition(const std::string& foreground, const std::string& background) {
    // The numbers of "ESC [ numbers m", where a sequence is just that.
    auto numbers = [](const std::string& sequence) -> std::optional<std::string_view> {
        constexpr std::size_t kIntroducerAndFinal = 3;
        if (sequence.size() <= kIntroducerAndFinal || sequence.compare(0, 2, "\x1b[") != 0 || sequence.back() != 'm') {
            return std::nullopt;
        }
        const std::string_view inner(sequence.data() + 2, sequence.size() - kIntroducerAndFinal);
        const bool plain = std::all_of(inner.begin(), inner.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
        if (!plain || inner.front() == ';' || inner.back() == ';') return std::nullopt;
        return inner;
    };
    const auto first = numbers(foreground);
    const auto second = numbers(background);
    if (!first || !second) return std::nullopt;
    return "\x1b[" + std::string(*first) + ";" + std::string(*second) + "m";
}

Renderer::Profile::Profile(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : sequences(terminal, colourDepthOf(terminal, mode) == ColourDepth::Rgb), depth(colourDepthOf(terminal, mode)) {
    // Reverse video the terminal can show in the colours in force, and turn off.
    const bool reverseShows = !sequences[&T::reverse].empty() && !sequences[&T::attributesOff].empty() &&
                              !(depth != ColourDepth::None && (sequences[&T::noColourVideo] & kNoColourReverse));
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        Glyph& glyph = glyphs[byte];
        pens[byte] = penFor(byte, mode, terminal);
        reversedPens[byte] = pens[byte];
        reversedPens[byte].reverse = !pens[byte].reverse;
        if (auto bytes = inTheLocale(byte, characters)) {
            glyph.bytes = std::move(*bytes);
        } else if (byte == kFullBlock && reverseShows) {
            // A VT100-style line-drawing set has no block (GNU screen's "0"
            // for it shows as the digit): a blank in reverse video is one.
            glyph.bytes = " ";
            glyph.reversed = true;
        } else if (auto key = lineDrawingKey(byte); key && isAsciiGraphic(sequences.lineDrawingCharacter(*key))) {
            // Only line-drawing characters that are ASCII: no byte goes out
            // that the locale's character set cannot show.
            glyph.bytes = std::string(1, *sequences.lineDrawingCharacter(*key));
            glyph.lineDrawing = true;
            usesLineDrawing = true;
        } else {
            glyph.bytes = std::string(1, nearestAscii(byte));
        }
    }
}

Renderer::Renderer(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : profile_(terminal, mode, characters) {
    model_.marginsOn = terminal.automaticMargins;
    if (!profile_.usesLineDrawing) model_.lineDrawing = false;
}

void Renderer::invalidate() {
    model_.repaintAll = true;
    model_.pen.reset();
    model_.cursor.reset();
    model_.wrapsTo.reset();
    model_.cursorVisible.reset();
    if (profile_.usesLineDrawing) model_.lineDrawing.reset();
}

void Renderer::adopt(const ConsoleState& state) {
    for (std::size_t i = 0; i < kCellCount; ++i) model_.shown[i] = cellOf(state, i);
    model_.known = state.owned;
    if (state.cursorPlaced) model_.cursor = Position{state.row, state.pendingWrap ? kColumns : state.column};
    model_.cursorVisible = state.cursorVisible;
}

bool Renderer::erasingShows(const Pen& pen) const {
    if (pen.reverse || pen.underline || pen.blink) return false;
    const bool defaultColours =
        pen.foreground.kind == TerminalColour::Kind::Default && pen.background.kind == TerminalColour::Kind::Default;
    return terminal(&T::backColourErase) || defaultColours;
}

const Pen& Renderer::penOf(Cell cell) const {
    return profile_.glyphs[cell.glyph].reversed ? profile_.reversedPens[cell.attribute] : profile_.pens[cell.attribute];
}

bool Renderer::lastCellScrolls() const { return model_.marginsOn; }

bool Renderer::canInsert() const {
    return (!terminal(&T::enterInsert).empty() && !terminal(&T::exitInsert).empty()) || !terminal(&T::parmInsert).empty() ||
           !terminal(&T::insertCharacter).empty();
}

void Renderer::record(int row, int column, Cell cell, int length) {
    for (std::size_t i = indexOf(row, column); i < indexOf(row, column) + static_cast<std::size_t>(length); ++i) {
        model_.shown[i] = cell;
        model_.known.set(i);
    }
}

// Each way of moving is considered only where it can be shorter than the
// best one found so far (`limit` bytes).
std::optional<Renderer::Way> Renderer::shortestOf(std::initializer_list<Step> steps, std::size_t limit) {
    std::optional<Way> best;
    for (const Step& step : steps) {
        const std::size_t size = step.text->size() * static_cast<std::size_t>(step.times);
        if (!step.text->empty() && size < (best ? best->size : limit)) best = Way{step.text, step.times, 0, 0, 0, size};
    }
    return best;
}

std::optional<Renderer::Way> Renderer::verticalWay(int from, int to, std::size_t limit) {
    if (from == to) return Way{};
    const int steps = std::abs(to - from);
    return shortestOf({{&profile_.sequences.counted(Counted::RowAddress, to - 1), 1},
                       {&profile_.sequences.counted(to > from ? Counted::Down : Counted::Up, steps), 1},
                       {&(to > from ? terminal(&T::cursorDown) : terminal(&T::cursorUp)), steps}},
                      limit);
}

std::optional<Renderer::Way> Renderer::horizontalWay(int row, int from, int to, std::size_t limit) {
    if (from == to) return Way{};
    const int steps = std::abs(to - from);
    std::optional<Way> best =
        shortestOf({{&profile_.sequences.counted(Counted::ColumnAddress, to - 1), 1},
                    {&profile_.sequences.counted(to > from ? Counted::Right : Counted::Left, steps), 1},
                    {&(to > from ? terminal(&T::cursorRight) : terminal(&T::cursorLeft)), steps}},
                   limit);
    auto bound = [&best, limit] { return best ? best->size : limit; };
    if (to > from && model_.pen && static_cast<std::size_t>(steps) < bound()) {
        // Writing again what the cells in between already show, where they
        // show it in the pen and character set in force.
        std::size_t size = 0;
        bool possible = true;
        for (int column = from; column < to && possible; ++column) {
            const std::size_t i = indexOf(row, column);
            const Glyph& glyph = profile_.glyphs[model_.shown[i].glyph];
            const Pen& shownPen = penOf(model_.shown[i]);
            possible = model_.known[i] && (isBlank(model_.shown[i]) ? blanksLookAlike(shownPen, *model_.pen) : shownPen == *model_.pen) &&
                       (glyph.bytes == " " || model_.lineDrawing == glyph.lineDrawing);
            size += glyph.bytes.size();
            possible = possible && size < bound();
        }
        if (possible) best = Way{nullptr, 0, row, from, to, size};
    }
    return best;
}

void Renderer::append(std::string& out, const Way& way) {
    if (way.text) {
        for (int k = 0; k < way.times; ++k) out += *way.text;
        return;
    }
    for (int column = way.from; column < way.to; ++column) out += profile_.glyphs[model_.shown[indexOf(way.row, column)].glyph].bytes;
}

std::string Renderer::cursorPath(Position to) {
    if (model_.cursor && *model_.cursor == to) return {};
    // The cursor address, unless a path from where the cursor stands, from
    // the start of its row or from home is shorter.
    static const std::string kFromHere;
    const std::string& address = profile_.sequences.address(to.row, to.column);
    std::size_t best = address.size();
    struct Path {
        const std::string* first;
        Way vertical, horizontal;
    };
    std::optional<Path> path;
    auto tryFrom = [&](const std::string& first, Position from) {
        if (first.size() >= best) return;
        const auto vertical = verticalWay(from.row, to.row, best - first.size());
        if (!vertical) return;
        const auto horizontal = horizontalWay(to.row, from.column, to.column, best - first.size() - vertical->size);
        if (!horizontal) return;
        path = Path{&first, *vertical, *horizontal};
        best = first.size() + vertical->size + horizontal->size;
    };
    if (model_.cursor) {
        tryFrom(kFromHere, *model_.cursor);
        if (!terminal(&T::carriageReturn).empty()) tryFrom(terminal(&T::carriageReturn), {model_.cursor->row, 1});
    }
    if (!terminal(&T::cursorHome).empty()) tryFrom(terminal(&T::cursorHome), {1, 1});
    if (!path) return address;
    std::string out = *path->first;
    append(out, path->vertical);
    append(out, path->horizontal);
    return out;
}

void Renderer::moveTo(std::string& out, int row, int column) {
    const Position to{row, column};
    if (model_.cursor && *model_.cursor == to) return;
    if (!terminal(&T::movesInAttributes) && model_.pen != Pen{}) attributesOff(out);
    out += cursorPath(to);
    model_.cursor = to;
    model_.wrapsTo.reset();
}

void Renderer::attributesOff(std::string& out) {
    out += terminal(&T::attributesOff);
    model_.pen = Pen{};
    if (model_.lineDrawing != false) {
        // sgr0 leaves the line-drawing set where it carries rmacs.
        const bool leavesLineDrawing = !terminal(&T::exitLineDrawing).empty() && !terminal(&T::attributesOff).empty() &&
                                       terminal(&T::attributesOff).find(terminal(&T::exitLineDrawing)) != std::string::npos;
        if (leavesLineDrawing) model_.lineDrawing = false;
    }
}

void Renderer::setPen(std::string& out, const Pen& pen) {
    if (model_.pen && *model_.pen == pen) return;
    auto turnedOff = [](bool was, bool is) { return was && !is; };
    auto toDefault = [](const TerminalColour& was, const TerminalColour& is) {
        return was.kind != TerminalColour::Kind::Default && is.kind == TerminalColour::Kind::Default;
    };
    // An attribute is turned off by turning all of them off (sgr0), which
    // takes the colours with it.
    const bool turnsOff = !model_.pen || turnedOff(model_.pen->bold, pen.bold) || turnedOff(model_.pen->blink, pen.blink) ||
                          turnedOff(model_.pen->reverse, pen.reverse) || turnedOff(model_.pen->underline, pen.underline) ||
                          toDefault(model_.pen->foreground, pen.foreground) || toDefault(model_.pen->background, pen.background);
    if (turnsOff) attributesOff(out);
    const Pen from = *model_.pen;
    if (pen.bold && !from.bold) out += terminal(&T::bold);
    if (pen.blink && !from.blink) out += terminal(&T::blink);
    if (pen.reverse && !from.reverse) out += terminal(&T::reverse);
    if (pen.underline && !from.underline) out += terminal(&T::underline);
    const bool foregroundChanges = pen.foreground != from.foreground;
    const bool backgroundChanges = pen.background != from.background;
    if (foregroundChanges && backgroundChanges) {
        // Both in one sequence where the entry's two are each one rendition.
        const std::string& foreground = profile_.sequences.colour(pen.foreground, true);
        const std::string& background = profile_.sequences.colour(pen.background, false);
        if (auto merged = mergedRendition(foreground, background)) {
            out += *merged;
        } else {
            out += foreground;
            out += background;
        }
    } else if (foregroundChanges) {
        out += profile_.sequences.colour(pen.foreground, true);
    } else if (backgroundChanges) {
        out += profile_.sequences.colour(pen.background, false);
    }
    model_.pen = pen;
}

void Renderer::setLineDrawing(std::string& out, bool on) {
    if (model_.lineDrawing == on) return;
    out += on ? terminal(&T::enterLineDrawing) : terminal(&T::exitLineDrawing);
    model_.lineDrawing = on;
}

std::string Renderer::glyphRun(const Glyph& glyph, int count) {
    if (count <= 1 || terminal(&T::repeatCharacter).empty()) return repeated(glyph.bytes, count);
    const std::size_t writtenOut = glyph.bytes.size() * static_cast<std::size_t>(count);
    if (const std::string& rest = profile_.sequences.repeatAfterGlyph(count); !rest.empty()) {
        return glyph.bytes.size() + rest.size() < writtenOut ? glyph.bytes + rest : repeated(glyph.bytes, count);
    }
    std::string written = repeated(glyph.bytes, count);
    if (glyph.bytes.size() == 1) {
        const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
        const std::string& sequence = profile_.sequences.repeat(byte, count);
        if (sequence.size() < written.size()) written = sequence;
    }
    return written;
}

void Renderer::writeGlyph(std::string& out, const Glyph& glyph, int count) {
    // A blank is the same in either character set.
    if (glyph.bytes != " ") setLineDrawing(out, glyph.lineDrawing);
    out += glyphRun(glyph, count);
}

bool Renderer::looksAlike(Cell a, Cell b) const {
    return a == b || (isBlank(a) && isBlank(b) && blanksLookAlike(penOf(a), penOf(b)));
}

Pen Renderer::penForRun(Cell cell) const {
    const Pen& own = penOf(cell);
    if (model_.pen && isBlank(cell) && blanksLookAlike(*model_.pen, own)) return *model_.pen;
    return own;
}

void Renderer::paintRun(std::string& out, int row, int column, Cell cell, int length) {
    const Pen pen = penForRun(cell);
    const Glyph& glyph = profile_.glyphs[cell.glyph];
    const int last = column + length - 1;
    // The run written, or erased where erasing shows its colours. With the
    // margins on, a repeat ends short of the row's last two columns, which
    // are written out: libvterm loses a glyph written into the last column
    // right after a repeat.
    constexpr int kLastRepeatedColumn = kColumns - 2;
    const int writtenOut = model_.marginsOn ? std::clamp(last - kLastRepeatedColumn, 0, length) : 0;
    const std::string written =
        glyphRun(glyph, length - writtenOut) + repeated(glyph.bytes, writtenOut);
    std::optional<std::string> erased;
    if (isBlank(cell) && erasingShows(pen)) {
        if (last == kColumns && !terminal(&T::clearToLineEnd).empty()) erased = terminal(&T::clearToLineEnd);
        if (!terminal(&T::eraseCharacters).empty()) keepShorter(erased, profile_.sequences.counted(Counted::EraseCharacters, length));
    }
    const bool writeScrolls = row == kRows && last == kColumns && lastCellScrolls();
    // An erase leaves the cursor where the run begins, writing it past the
    // run, where the next change most often begins: the way there counts.
    std::size_t eraseCost = erased ? erased->size() : 0;
    if (erased && eraseCost <= written.size() && last < kColumns) {
        // Only a way past the run within what the erase saves can keep it.
        const std::size_t saved = written.size() - eraseCost;
        const std::optional<Way> past = horizontalWay(row, column, last + 1, saved + 1);
        eraseCost = past ? eraseCost + past->size : written.size() + 1;
    }
    if (erased && (eraseCost <= written.size() || writeScrolls)) {
        moveTo(out, row, column);
        setPen(out, pen);
        out += *erased;  // the cursor stays where the run begins
        record(row, column, cell, length);
        return;
    }
    // Glyphs written on from the end of the row above land here by the
    // terminal's own wrap: no move.
    if (model_.wrapsTo && *model_.wrapsTo == Position{row, column}) model_.cursor = model_.wrapsTo;
    moveTo(out, row, column);
    setPen(out, pen);
    if (!isBlank(cell)) setLineDrawing(out, glyph.lineDrawing);
    out += written;
    model_.wrapsTo.reset();
    record(row, column, cell, length);
    if (last == kColumns) {
        model_.cursor.reset();  // the terminal's cursor stays on (or wraps from) the last column
        // A glyph written into the last column leaves the terminal wrapping
        // to the next row, where the margins are on.
        if (row < kRows && model_.marginsOn) model_.wrapsTo = Position{row + 1, 1};
    } else {
        model_.cursor = Position{row, last + 1};
    }
}

void Renderer::paintLastCell(std::string& out, const ConsoleState& state) {
    // Where writing the last cell would scroll the screen, its glyph goes
    // into column 79 and the glyph of column 79 is inserted in front of it,
    // which pushes it into column 80. A terminal that cannot insert keeps
    // that one cell unwritten rather than scroll.
    if (!canInsert()) return;
    const Cell last = cellOf(state, kLastCell);
    const Cell before = cellOf(state, kLastCell - 1);
    moveTo(out, kRows, kColumns - 1);
    setPen(out, penOf(last));
    writeGlyph(out, profile_.glyphs[last.glyph], 1);
    model_.cursor = Position{kRows, kColumns};
    moveTo(out, kRows, kColumns - 1);
    setPen(out, penOf(before));
    const Glyph& inserted = profile_.glyphs[before.glyph];
    if (!terminal(&T::enterInsert).empty() && !terminal(&T::exitInsert).empty()) {
        if (inserted.bytes != " ") setLineDrawing(out, inserted.lineDrawing);
        out += terminal(&T::enterInsert);
        out += inserted.bytes;
        out += terminal(&T::exitInsert);
    } else {
        out += terminal(&T::parmInsert).empty() ? terminal(&T::insertCharacter) : expand(terminal(&T::parmInsert), 1);
        writeGlyph(out, inserted, 1);
    }
    model_.cursor = Position{kRows, kColumns};
    record(kRows, kColumns - 1, before, 1);
    record(kRows, kColumns, last, 1);
}

Renderer::CellSet Renderer::changedCells(const ConsoleState& state) const {
    CellSet send;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (model_.repaintAll || (state.owned[i] && (!model_.known[i] || !looksAlike(model_.shown[i], cellOf(state, i))))) send.set(i);
    }
    return send;
}

std::string Renderer::paint(const ConsoleState& state, CellSet send, std::size_t enough) {
    std::string out;
    for (int row = 1; row <= kRows && out.size() <= enough; ++row) {
        int column = 1;
        while (column <= kColumns) {
            const std::size_t i = indexOf(row, column);
            if (!send[i]) {
                ++column;
                continue;
            }
            // A run of changed cells that show the same glyph in the same
            // attribute goes out in one piece.
            const Cell cell = cellOf(state, i);
            int length = 1;
            while (column + length <= kColumns && send[i + static_cast<std::size_t>(length)] &&
                   looksAlike(cellOf(state, i + static_cast<std::size_t>(length)), cell)) {
                ++length;
            }
            const bool reachesLastCell = row == kRows && column + length - 1 == kColumns;
            const bool erasable = isBlank(cell) && erasingShows(penForRun(cell)) &&
                                  (!terminal(&T::eraseCharacters).empty() || !terminal(&T::clearToLineEnd).empty());
            if (reachesLastCell && lastCellScrolls() && !erasable && !terminal(&T::marginsOff).empty()) {
                // Only the last cell needs the margins off: until it is
                // written the terminal's own wrap saves moves.
                out += terminal(&T::marginsOff);
                model_.marginsOn = false;
                model_.wrapsTo.reset();
                paintRun(out, row, column, cell, length);
            } else if (reachesLastCell && lastCellScrolls() && !erasable) {
                if (length > 1) paintRun(out, row, column, cell, length - 1);
                paintLastCell(out, state);
            } else {
                paintRun(out, row, column, cell, length);
            }
            column += length;
        }
    }
    return out;
}

std::string Renderer::clearScreenIn(std::uint8_t attribute, const ConsoleState& state, CellSet& send) {
    std::string out;
    // The clear in the pen of the first glyph to be written after it, where
    // its blanks look the same: that pen is then already in force.
    Pen pen = profile_.pens[attribute];
    for (std::size_t i = 0; i < kCellCount; ++i) {
        const Cell cell = cellOf(state, i);
        if (!send[i] || looksAlike(cell, Cell{' ', attribute})) continue;
        if (blanksLookAlike(penOf(cell), pen) && erasingShows(penOf(cell))) pen = penOf(cell);
        break;
    }
    setPen(out, pen);
    std::optional<std::string> clear;
    if (!terminal(&T::clearScreen).empty()) clear = terminal(&T::clearScreen);
    if (!terminal(&T::clearToScreenEnd).empty()) keepShorter(clear, cursorPath({1, 1}) + terminal(&T::clearToScreenEnd));
    out += *clear;
    model_.cursor = Position{1, 1};
    model_.wrapsTo.reset();
    const Cell blank{' ', attribute};
    for (std::size_t i = 0; i < kCellCount; ++i) {
        model_.shown[i] = blank;
        model_.known.set(i);
        if (looksAlike(cellOf(state, i), blank)) send.reset(i);
    }
    return out;
}

std::string Renderer::paintWithOrWithoutClear(const ConsoleState& state, CellSet send) {
    // A whole screen may cost fewer bytes when the screen is first cleared
    // in its most common blank: both ways are tried, the shorter is taken.
    if (send.count() == kCellCount && state.owned.all()) {
        // Blanks are counted by what they show: a blank in any attribute
        // that looks the same counts for each.
        std::array<int, 256> blanks{};
        for (std::size_t i = 0; i < kCellCount; ++i) {
            if (isBlank(cellOf(state, i))) ++blanks[state.cells[2 * i + 1]];
        }
        std::array<int, 256> alike{};
        for (int a = 0; a < 256; ++a) {
            if (blanks[static_cast<std::size_t>(a)] == 0) continue;
            for (int b = 0; b < 256; ++b) {
                if (blanksLookAlike(profile_.pens[static_cast<std::size_t>(a)], profile_.pens[static_cast<std::size_t>(b)])) {
                    alike[static_cast<std::size_t>(a)] += blanks[static_cast<std::size_t>(b)];
                }
            }
        }
        const auto attribute = static_cast<std::uint8_t>(std::max_element(alike.begin(), alike.end()) - alike.begin());
        const bool canClear = !terminal(&T::clearScreen).empty() || !terminal(&T::clearToScreenEnd).empty();
        if (canClear && erasingShows(profile_.pens[attribute])) {
            // Each way starts from the same screen model; the terminal's
            // profile, with the expansions either way makes, is shared.
            const Model before = model_;
            CellSet rest = send;
            std::string withClear = clearScreenIn(attribute, state, rest);
            withClear += paint(state, rest);
            Model cleared = std::exchange(model_, before);
            // Without the clear, painting stops once it is no shorter.
            std::string withoutClear = paint(state, send, withClear.size());
            if (withClear.size() <= withoutClear.size()) {
                model_ = std::move(cleared);
                return withClear;
            }
            return withoutClear;
        }
    }
    return paint(state, send);
}

void Renderer::placeCursor(std::string& out, const ConsoleState& state) {
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (!model_.cursorVisible || *model_.cursorVisible != state.cursorVisible) {
        out += state.cursorVisible ? terminal(&T::showCursor) : terminal(&T::hideCursor);
        model_.cursorVisible = state.cursorVisible;
    }
}

std::string Renderer::render(const ConsoleState& state) {
    std::string out;
    if (!model_.started) {
        if (profile_.usesLineDrawing) out += terminal(&T::enableLineDrawing);
        model_.started = true;
    }
    const CellSet send = changedCells(state);
    // A program that has not placed the cursor leaves it where the shell had it.
    const bool keepShellCursor = !state.cursorPlaced && send.any() && !terminal(&T::saveCursor).empty() &&
                                 !terminal(&T::restoreCursor).empty();
    if (keepShellCursor) out += terminal(&T::saveCursor);
    out += paintWithOrWithoutClear(state, send);
    model_.repaintAll = false;
    if (keepShellCursor) {
        // Restoring the cursor also restores the rendition it was saved with.
        out += terminal(&T::restoreCursor);
        model_.cursor.reset();
        model_.wrapsTo.reset();
        model_.pen.reset();
        if (profile_.usesLineDrawing) model_.lineDrawing.reset();
    }
    placeCursor(out, state);
    return out;
}

std::string Renderer::leaveSequence(const ConsoleState& state, bool showCursor) {
    std::string out;
    attributesOff(out);
    if (profile_.usesLineDrawing) setLineDrawing(out, false);
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (showCursor && model_.cursorVisible != true) {
        out += terminal(&T::showCursor);
        model_.cursorVisible = true;
    }
    if (terminal(&T::automaticMargins) && !model_.marginsOn) {
        out += terminal(&T::marginsOn);
        model_.marginsOn = true;
    }
    model_.started = false;
    return out;
}

std::string Renderer::restoreSequence() const {
    std::string out = terminal(&T::attributesOff);
    if (profile_.usesLineDrawing) out += terminal(&T::exitLineDrawing);
    out += terminal(&T::showCursor);
    if (terminal(&T::automaticMargins) && !terminal(&T::marginsOff).empty()) out += terminal(&T::marginsOn);
    return out;
}

std::string Renderer::notice(const std::string& text, int width) {
    invalidate();
    std::string out;
    attributesOff(out);
    if (profile_.usesLineDrawing) setLineDrawing(out, false);
    if (!terminal(&T::clearScreen).empty()) {
        out += terminal(&T::clearScreen);
    } else {
        out += expand(terminal(&T::cursorAddress), 0, 0) + terminal(&T::clearToScreenEnd);
    }
    // Short of the last column, so that it neither wraps nor scrolls.
    out += text.substr(0, static_cast<std::size_t>(std::max(0, width - 1)));
    model_.cursor.reset();
    model_.wrapsTo.reset();
    return out;
}

PlainRenderer::PlainRenderer(const LocaleCharacters& characters) {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        glyphs_[byte] = inTheLocale(byte, characters).value_or(std::string(1, nearestAscii(byte)));
    }
}

std::string PlainRenderer::lines(const ConsoleState& state) const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        std::string line;
        std::size_t kept = 0;  // the line's length without its trailing blanks
        for (int column = 1; column <= kColumns; ++column) {
            const std::size_t i = indexOf(row, column);
            const std::string& glyph = state.owned[i] ? glyphs_[state.cells[2 * i]] : glyphs_[' '];
            line += glyph;
            if (glyph != " ") kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    return out;
}

std::string PlainRenderer::render(const ConsoleState& state) {
    std::string now = lines(state);
    if (now == shown_) return {};
    shown_ = now;
    return now;
}

std::string PlainRenderer::notice(const std::string& text, int) { return text + "\n"; }

}  // namespace rvt
