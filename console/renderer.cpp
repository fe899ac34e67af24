#include "renderer.h"

#include <algorithm>
#include <string_view>

#include "cp437.h"
#include "pc_colours.h"

namespace rvt {

namespace {

// The 24-bit colour sequences of ECMA-48, which a terminal announces by
// COLORTERM=truecolor where its entry has no such capability.
constexpr char kRgbForeground[] = "\x1b[38;2;%p1%d;%p2%d;%p3%dm";
constexpr char kRgbBackground[] = "\x1b[48;2;%p1%d;%p2%d;%p3%dm";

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

Renderer::Renderer(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : terminal_(terminal), depth_(colourDepthOf(terminal, mode)),
      expansions_(std::make_shared<Expansions>()), marginsOn_(terminal.automaticMargins) {
    // The capabilities without parameters are sent as they are: their
    // padding goes now.
    for (std::string* capability :
         {&terminal_.cursorHome, &terminal_.carriageReturn, &terminal_.cursorRight, &terminal_.cursorLeft,
          &terminal_.cursorDown, &terminal_.cursorUp, &terminal_.saveCursor, &terminal_.restoreCursor,
          &terminal_.hideCursor, &terminal_.showCursor, &terminal_.marginsOff, &terminal_.marginsOn, &terminal_.bold,
          &terminal_.blink, &terminal_.reverse, &terminal_.underline, &terminal_.attributesOff,
          &terminal_.clearToLineEnd, &terminal_.clearToScreenEnd, &terminal_.clearScreen, &terminal_.insertCharacter,
          &terminal_.enterInsert, &terminal_.exitInsert, &terminal_.enterLineDrawing, &terminal_.exitLineDrawing,
          &terminal_.enableLineDrawing}) {
        *capability = expand(*capability);
    }
    // A line feed as the way down would also return the carriage where the
    // terminal's line discipline adds one.
    if (terminal_.cursorDown == "\n") terminal_.cursorDown.clear();
    if (depth_ == ColourDepth::Rgb && !terminal_.directColour && terminal_.setRgbForeground.empty()) {
        terminal_.setRgbForeground = kRgbForeground;
        terminal_.setRgbBackground = kRgbBackground;
    }
    // Reverse video the terminal can show in the colours in force, and turn off.
    const bool reverseShows = !terminal_.reverse.empty() && !terminal_.attributesOff.empty() &&
                              !(depth_ != ColourDepth::None && (terminal_.noColourVideo & kNoColourReverse));
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        Glyph& glyph = glyphs_[byte];
        pens_[byte] = penFor(byte, mode, terminal_);
        reversedPens_[byte] = pens_[byte];
        reversedPens_[byte].reverse = !pens_[byte].reverse;
        if (auto bytes = inTheLocale(byte, characters)) {
            glyph.bytes = std::move(*bytes);
        } else if (byte == kFullBlock && reverseShows) {
            // A VT100-style line-drawing set has no block (GNU screen's "0"
            // for it shows as the digit): a blank in reverse video is one.
            glyph.bytes = " ";
            glyph.reversed = true;
        } else if (auto key = lineDrawingKey(byte); key && isAsciiGraphic(terminal_.lineDrawingCharacter(*key))) {
            // Only line-drawing characters that are ASCII: no byte goes out
            // that the locale's character set cannot show.
            glyph.bytes = std::string(1, *terminal_.lineDrawingCharacter(*key));
            glyph.lineDrawing = true;
            usesLineDrawing_ = true;
        } else {
            glyph.bytes = std::string(1, nearestAscii(byte));
        }
    }
    if (!usesLineDrawing_) lineDrawing_ = false;
}

void Renderer::invalidate() {
    repaintAll_ = true;
    pen_.reset();
    cursor_.reset();
    wrapsTo_.reset();
    cursorVisible_.reset();
    if (usesLineDrawing_) lineDrawing_.reset();
}

void Renderer::adopt(const ConsoleState& state) {
    for (std::size_t i = 0; i < kCellCount; ++i) shown_[i] = cellOf(state, i);
    known_ = state.owned;
    if (state.cursorPlaced) cursor_ = Position{state.row, state.pendingWrap ? kColumns : state.column};
    cursorVisible_ = state.cursorVisible;
}

bool Renderer::erasingShows(const Pen& pen) const {
    if (pen.reverse || pen.underline || pen.blink) return false;
    const bool defaultColours =
        pen.foreground.kind == TerminalColour::Kind::Default && pen.background.kind == TerminalColour::Kind::Default;
    return terminal_.backColourErase || defaultColours;
}

const Pen& Renderer::penOf(Cell cell) const {
    return glyphs_[cell.glyph].reversed ? reversedPens_[cell.attribute] : pens_[cell.attribute];
}

bool Renderer::lastCellScrolls() const { return marginsOn_; }

bool Renderer::canInsert() const {
    return (!terminal_.enterInsert.empty() && !terminal_.exitInsert.empty()) || !terminal_.parmInsert.empty() ||
           !terminal_.insertCharacter.empty();
}

void Renderer::record(int row, int column, Cell cell, int length) {
    for (std::size_t i = indexOf(row, column); i < indexOf(row, column) + static_cast<std::size_t>(length); ++i) {
        shown_[i] = cell;
        known_.set(i);
    }
}

const std::string& Renderer::addressed(Position to) const {
    std::string& expanded = expansions_->cursorAddress[indexOf(to.row, to.column)];
    if (expanded.empty()) expanded = expand(terminal_.cursorAddress, to.row - 1, to.column - 1);
    return expanded;
}

const std::string& Renderer::counted(Counted kind, int count) const {
    static const std::string kNone;
    if (count < 0 || count >= kCounts) return kNone;  // no move or erase on the screen counts more
    const auto k = static_cast<std::size_t>(kind);
    const auto n = static_cast<std::size_t>(count);
    std::string& expanded = expansions_->counted[k][n];
    if (!expansions_->countedDone[k][n]) {
        expansions_->countedDone[k].set(n);
        const std::string* capability = nullptr;
        switch (kind) {
            case Counted::ColumnAddress: capability = &terminal_.columnAddress; break;
            case Counted::RowAddress: capability = &terminal_.rowAddress; break;
            case Counted::Right: capability = &terminal_.parmRight; break;
            case Counted::Left: capability = &terminal_.parmLeft; break;
            case Counted::Down: capability = &terminal_.parmDown; break;
            case Counted::Up: capability = &terminal_.parmUp; break;
            case Counted::EraseCharacters: capability = &terminal_.eraseCharacters; break;
            case Counted::Kinds: break;
        }
        if (capability && !capability->empty()) expanded = expand(*capability, count);
    }
    return expanded;
}

// Each way of moving is considered only where it can be shorter than the
// best one found so far (`limit` bytes).
std::optional<Renderer::Way> Renderer::verticalWay(int from, int to, std::size_t limit) const {
    if (from == to) return Way{};
    std::optional<Way> best;
    auto bound = [&best, limit] { return std::min(limit, best ? best->size : limit); };
    auto consider = [&best, &bound](const std::string& text, int times) {
        const std::size_t size = text.size() * static_cast<std::size_t>(times);
        if (!text.empty() && size < bound()) best = Way{&text, times, 0, 0, 0, size};
    };
    const int steps = std::abs(to - from);
    consider(counted(Counted::RowAddress, to - 1), 1);
    consider(counted(to > from ? Counted::Down : Counted::Up, steps), 1);
    consider(to > from ? terminal_.cursorDown : terminal_.cursorUp, steps);
    return best;
}

std::optional<Renderer::Way> Renderer::horizontalWay(int row, int from, int to, std::size_t limit) const {
    if (from == to) return Way{};
    std::optional<Way> best;
    auto bound = [&best, limit] { return std::min(limit, best ? best->size : limit); };
    auto consider = [&best, &bound](const std::string& text, int times) {
        const std::size_t size = text.size() * static_cast<std::size_t>(times);
        if (!text.empty() && size < bound()) best = Way{&text, times, 0, 0, 0, size};
    };
    const int steps = std::abs(to - from);
    consider(counted(Counted::ColumnAddress, to - 1), 1);
    consider(counted(to > from ? Counted::Right : Counted::Left, steps), 1);
    consider(to > from ? terminal_.cursorRight : terminal_.cursorLeft, steps);
    if (to > from && pen_ && static_cast<std::size_t>(steps) < bound()) {
        // Writing again what the cells in between already show, where they
        // show it in the pen and character set in force.
        std::size_t size = 0;
        bool possible = true;
        for (int column = from; column < to && possible; ++column) {
            const std::size_t i = indexOf(row, column);
            const Glyph& glyph = glyphs_[shown_[i].glyph];
            const Pen& shownPen = penOf(shown_[i]);
            possible = known_[i] && (isBlank(shown_[i]) ? blanksLookAlike(shownPen, *pen_) : shownPen == *pen_) &&
                       (glyph.bytes == " " || lineDrawing_ == glyph.lineDrawing);
            size += glyph.bytes.size();
            possible = possible && size < bound();
        }
        if (possible) best = Way{nullptr, 0, row, from, to, size};
    }
    return best;
}

void Renderer::append(std::string& out, const Way& way) const {
    if (way.text) {
        for (int k = 0; k < way.times; ++k) out += *way.text;
        return;
    }
    for (int column = way.from; column < way.to; ++column) out += glyphs_[shown_[indexOf(way.row, column)].glyph].bytes;
}

std::string Renderer::cursorPath(Position to) const {
    if (cursor_ && *cursor_ == to) return {};
    // The cursor address, unless a path from where the cursor stands, from
    // the start of its row or from home is shorter.
    static const std::string kFromHere;
    const std::string& address = addressed(to);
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
    if (cursor_) {
        tryFrom(kFromHere, *cursor_);
        if (!terminal_.carriageReturn.empty()) tryFrom(terminal_.carriageReturn, {cursor_->row, 1});
    }
    if (!terminal_.cursorHome.empty()) tryFrom(terminal_.cursorHome, {1, 1});
    if (!path) return address;
    std::string out = *path->first;
    append(out, path->vertical);
    append(out, path->horizontal);
    return out;
}

void Renderer::moveTo(std::string& out, int row, int column) {
    const Position to{row, column};
    if (cursor_ && *cursor_ == to) return;
    if (!terminal_.movesInAttributes && pen_ != Pen{}) attributesOff(out);
    out += cursorPath(to);
    cursor_ = to;
    wrapsTo_.reset();
}

void Renderer::attributesOff(std::string& out) {
    out += terminal_.attributesOff;
    pen_ = Pen{};
    if (lineDrawing_ != false) {
        // sgr0 leaves the line-drawing set where it carries rmacs.
        const bool leavesLineDrawing = !terminal_.exitLineDrawing.empty() && !terminal_.attributesOff.empty() &&
                                       terminal_.attributesOff.find(terminal_.exitLineDrawing) != std::string::npos;
        if (leavesLineDrawing) lineDrawing_ = false;
    }
}

const std::string& Renderer::colourSequence(const TerminalColour& colour, bool foreground) const {
    const std::uint64_t key = (static_cast<std::uint64_t>(foreground) << 40) |
                              (static_cast<std::uint64_t>(colour.kind) << 32) | colour.value;
    const auto found = expansions_->colours.find(key);
    if (found != expansions_->colours.end()) return found->second;
    const std::string& indexed = foreground ? terminal_.setForeground : terminal_.setBackground;
    std::string sequence;
    switch (colour.kind) {
        case TerminalColour::Kind::Default:
            break;
        case TerminalColour::Kind::Indexed:
            sequence = expand(indexed, static_cast<int>(colour.value));
            break;
        case TerminalColour::Kind::Rgb:
            if (terminal_.directColour && terminal_.setRgbForeground.empty()) {
                sequence = expand(indexed, static_cast<int>(colour.value));
            } else {
                sequence = expand(foreground ? terminal_.setRgbForeground : terminal_.setRgbBackground,
                                  static_cast<int>((colour.value >> 16) & 0xFF),
                                  static_cast<int>((colour.value >> 8) & 0xFF), static_cast<int>(colour.value & 0xFF));
            }
            break;
    }
    return expansions_->colours.emplace(key, std::move(sequence)).first->second;
}

void Renderer::setPen(std::string& out, const Pen& pen) {
    if (pen_ && *pen_ == pen) return;
    auto turnedOff = [](bool was, bool is) { return was && !is; };
    auto toDefault = [](const TerminalColour& was, const TerminalColour& is) {
        return was.kind != TerminalColour::Kind::Default && is.kind == TerminalColour::Kind::Default;
    };
    // An attribute is turned off by turning all of them off (sgr0), which
    // takes the colours with it.
    const bool turnsOff = !pen_ || turnedOff(pen_->bold, pen.bold) || turnedOff(pen_->blink, pen.blink) ||
                          turnedOff(pen_->reverse, pen.reverse) || turnedOff(pen_->underline, pen.underline) ||
                          toDefault(pen_->foreground, pen.foreground) || toDefault(pen_->background, pen.background);
    if (turnsOff) attributesOff(out);
    const Pen from = *pen_;
    if (pen.bold && !from.bold) out += terminal_.bold;
    if (pen.blink && !from.blink) out += terminal_.blink;
    if (pen.reverse && !from.reverse) out += terminal_.reverse;
    if (pen.underline && !from.underline) out += terminal_.underline;
    const bool foregroundChanges = pen.foreground != from.foreground;
    const bool backgroundChanges = pen.background != from.background;
    if (foregroundChanges && backgroundChanges) {
        // Both in one sequence where the entry's two are each one rendition.
        const std::string& foreground = colourSequence(pen.foreground, true);
        const std::string& background = colourSequence(pen.background, false);
        if (auto merged = mergedRendition(foreground, background)) {
            out += *merged;
        } else {
            out += foreground;
            out += background;
        }
    } else if (foregroundChanges) {
        out += colourSequence(pen.foreground, true);
    } else if (backgroundChanges) {
        out += colourSequence(pen.background, false);
    }
    pen_ = pen;
}

void Renderer::setLineDrawing(std::string& out, bool on) {
    if (lineDrawing_ == on) return;
    out += on ? terminal_.enterLineDrawing : terminal_.exitLineDrawing;
    lineDrawing_ = on;
}

const std::string& Renderer::repeatAfterGlyph(int count) const {
    static const std::string kNone;
    if (count < 0 || count >= kCounts) return kNone;
    const auto n = static_cast<std::size_t>(count);
    std::string& rest = expansions_->repeatTails[n];
    if (!expansions_->repeatTailsDone[n] && !terminal_.repeatCharacter.empty()) {
        expansions_->repeatTailsDone.set(n);
        // The entry's rep for two different characters: each must begin with
        // its character, and the rest must be the same.
        constexpr char kOne = 'a', kOther = 'Z';
        const std::string one = expand(terminal_.repeatCharacter, kOne, count);
        const std::string other = expand(terminal_.repeatCharacter, kOther, count);
        const bool characterFirst = one.size() > 1 && one.size() == other.size() && one[0] == kOne &&
                                    other[0] == kOther && one.compare(1, std::string::npos, other, 1) == 0;
        if (characterFirst) rest = one.substr(1);
    }
    return rest;
}

std::string Renderer::glyphRun(const Glyph& glyph, int count) const {
    if (count <= 1 || terminal_.repeatCharacter.empty()) return repeated(glyph.bytes, count);
    const std::size_t writtenOut = glyph.bytes.size() * static_cast<std::size_t>(count);
    if (const std::string& rest = repeatAfterGlyph(count); !rest.empty()) {
        return glyph.bytes.size() + rest.size() < writtenOut ? glyph.bytes + rest : repeated(glyph.bytes, count);
    }
    std::string written = repeated(glyph.bytes, count);
    if (glyph.bytes.size() == 1) {
        const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
        const int key = byte << 8 | count;
        auto found = expansions_->repeats.find(key);
        if (found == expansions_->repeats.end()) {
            found = expansions_->repeats.emplace(key, expand(terminal_.repeatCharacter, byte, count)).first;
        }
        if (found->second.size() < written.size()) written = found->second;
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
    if (pen_ && isBlank(cell) && blanksLookAlike(*pen_, own)) return *pen_;
    return own;
}

void Renderer::paintRun(std::string& out, int row, int column, Cell cell, int length) {
    const Pen pen = penForRun(cell);
    const Glyph& glyph = glyphs_[cell.glyph];
    const int last = column + length - 1;
    // The run written, or erased where erasing shows its colours. With the
    // margins on, a repeat ends short of the row's last two columns, which
    // are written out: libvterm loses a glyph written into the last column
    // right after a repeat.
    constexpr int kLastRepeatedColumn = kColumns - 2;
    const int writtenOut = marginsOn_ ? std::clamp(last - kLastRepeatedColumn, 0, length) : 0;
    const std::string written =
        glyphRun(glyph, length - writtenOut) + repeated(glyph.bytes, writtenOut);
    std::optional<std::string> erased;
    if (isBlank(cell) && erasingShows(pen)) {
        if (last == kColumns && !terminal_.clearToLineEnd.empty()) erased = terminal_.clearToLineEnd;
        if (!terminal_.eraseCharacters.empty()) keepShorter(erased, counted(Counted::EraseCharacters, length));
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
    if (wrapsTo_ && *wrapsTo_ == Position{row, column}) cursor_ = wrapsTo_;
    moveTo(out, row, column);
    setPen(out, pen);
    if (!isBlank(cell)) setLineDrawing(out, glyph.lineDrawing);
    out += written;
    wrapsTo_.reset();
    record(row, column, cell, length);
    if (last == kColumns) {
        cursor_.reset();  // the terminal's cursor stays on (or wraps from) the last column
        // A glyph written into the last column leaves the terminal wrapping
        // to the next row, where the margins are on.
        if (row < kRows && marginsOn_) wrapsTo_ = Position{row + 1, 1};
    } else {
        cursor_ = Position{row, last + 1};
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
    writeGlyph(out, glyphs_[last.glyph], 1);
    cursor_ = Position{kRows, kColumns};
    moveTo(out, kRows, kColumns - 1);
    setPen(out, penOf(before));
    const Glyph& inserted = glyphs_[before.glyph];
    if (!terminal_.enterInsert.empty() && !terminal_.exitInsert.empty()) {
        if (inserted.bytes != " ") setLineDrawing(out, inserted.lineDrawing);
        out += terminal_.enterInsert;
        out += inserted.bytes;
        out += terminal_.exitInsert;
    } else {
        out += terminal_.parmInsert.empty() ? terminal_.insertCharacter : expand(terminal_.parmInsert, 1);
        writeGlyph(out, inserted, 1);
    }
    cursor_ = Position{kRows, kColumns};
    record(kRows, kColumns - 1, before, 1);
    record(kRows, kColumns, last, 1);
}

Renderer::CellSet Renderer::changedCells(const ConsoleState& state) const {
    CellSet send;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (repaintAll_ || (state.owned[i] && (!known_[i] || !looksAlike(shown_[i], cellOf(state, i))))) send.set(i);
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
                                  (!terminal_.eraseCharacters.empty() || !terminal_.clearToLineEnd.empty());
            if (reachesLastCell && lastCellScrolls() && !erasable && !terminal_.marginsOff.empty()) {
                // Only the last cell needs the margins off: until it is
                // written the terminal's own wrap saves moves.
                out += terminal_.marginsOff;
                marginsOn_ = false;
                wrapsTo_.reset();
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
    Pen pen = pens_[attribute];
    for (std::size_t i = 0; i < kCellCount; ++i) {
        const Cell cell = cellOf(state, i);
        if (!send[i] || looksAlike(cell, Cell{' ', attribute})) continue;
        if (blanksLookAlike(penOf(cell), pen) && erasingShows(penOf(cell))) pen = penOf(cell);
        break;
    }
    setPen(out, pen);
    std::optional<std::string> clear;
    if (!terminal_.clearScreen.empty()) clear = terminal_.clearScreen;
    if (!terminal_.clearToScreenEnd.empty()) keepShorter(clear, cursorPath({1, 1}) + terminal_.clearToScreenEnd);
    out += *clear;
    cursor_ = Position{1, 1};
    wrapsTo_.reset();
    const Cell blank{' ', attribute};
    for (std::size_t i = 0; i < kCellCount; ++i) {
        shown_[i] = blank;
        known_.set(i);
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
                if (blanksLookAlike(pens_[static_cast<std::size_t>(a)], pens_[static_cast<std::size_t>(b)])) {
                    alike[static_cast<std::size_t>(a)] += blanks[static_cast<std::size_t>(b)];
                }
            }
        }
        const auto attribute = static_cast<std::uint8_t>(std::max_element(alike.begin(), alike.end()) - alike.begin());
        const bool canClear = !terminal_.clearScreen.empty() || !terminal_.clearToScreenEnd.empty();
        if (canClear && erasingShows(pens_[attribute])) {
            Renderer cleared = *this;
            CellSet rest = send;
            std::string withClear = cleared.clearScreenIn(attribute, state, rest);
            withClear += cleared.paint(state, rest);
            // Without the clear, painting stops once it is no shorter.
            Renderer direct = *this;
            std::string withoutClear = direct.paint(state, send, withClear.size());
            if (withClear.size() <= withoutClear.size()) {
                *this = std::move(cleared);
                return withClear;
            }
            *this = std::move(direct);
            return withoutClear;
        }
    }
    return paint(state, send);
}

void Renderer::placeCursor(std::string& out, const ConsoleState& state) {
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (!cursorVisible_ || *cursorVisible_ != state.cursorVisible) {
        out += state.cursorVisible ? terminal_.showCursor : terminal_.hideCursor;
        cursorVisible_ = state.cursorVisible;
    }
}

std::string Renderer::render(const ConsoleState& state) {
    std::string out;
    if (!started_) {
        if (usesLineDrawing_) out += terminal_.enableLineDrawing;
        started_ = true;
    }
    const CellSet send = changedCells(state);
    // A program that has not placed the cursor leaves it where the shell had it.
    const bool keepShellCursor = !state.cursorPlaced && send.any() && !terminal_.saveCursor.empty() &&
                                 !terminal_.restoreCursor.empty();
    if (keepShellCursor) out += terminal_.saveCursor;
    out += paintWithOrWithoutClear(state, send);
    repaintAll_ = false;
    if (keepShellCursor) {
        // Restoring the cursor also restores the rendition it was saved with.
        out += terminal_.restoreCursor;
        cursor_.reset();
        wrapsTo_.reset();
        pen_.reset();
        if (usesLineDrawing_) lineDrawing_.reset();
    }
    placeCursor(out, state);
    return out;
}

std::string Renderer::leaveSequence(const ConsoleState& state, bool showCursor) {
    std::string out;
    attributesOff(out);
    if (usesLineDrawing_) setLineDrawing(out, false);
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (showCursor && cursorVisible_ != true) {
        out += terminal_.showCursor;
        cursorVisible_ = true;
    }
    if (terminal_.automaticMargins && !marginsOn_) {
        out += terminal_.marginsOn;
        marginsOn_ = true;
    }
    started_ = false;
    return out;
}

std::string Renderer::restoreSequence() const {
    std::string out = terminal_.attributesOff;
    if (usesLineDrawing_) out += terminal_.exitLineDrawing;
    out += terminal_.showCursor;
    if (terminal_.automaticMargins && !terminal_.marginsOff.empty()) out += terminal_.marginsOn;
    return out;
}

std::string Renderer::notice(const std::string& text, int width) {
    invalidate();
    std::string out;
    attributesOff(out);
    if (usesLineDrawing_) setLineDrawing(out, false);
    if (!terminal_.clearScreen.empty()) {
        out += terminal_.clearScreen;
    } else {
        out += expand(terminal_.cursorAddress, 0, 0) + terminal_.clearToScreenEnd;
    }
    // Short of the last column, so that it neither wraps nor scrolls.
    out += text.substr(0, static_cast<std::size_t>(std::max(0, width - 1)));
    cursor_.reset();
    wrapsTo_.reset();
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
