#include "renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"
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
    } else if (!characters.narrowBytes(code).empty()) {
        bytes = characters.narrowBytes(code);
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

Renderer::PenAbilities Renderer::penAbilitiesOf(const TerminalDescription& terminal, ColourMode mode) {
    // Only what the terminal has, and what it can turn off again.
    const bool canTurnOff = !terminal.attributesOff.empty();
    PenAbilities abilities;
    abilities.depth = colourDepthOf(terminal, mode);
    abilities.bold = canTurnOff && !terminal.bold.empty();
    abilities.blink = canTurnOff && !terminal.blink.empty();
    abilities.reverse = canTurnOff && !terminal.reverse.empty();
    abilities.underline = canTurnOff && !terminal.underline.empty();
    abilities.noColourVideo = terminal.noColourVideo;
    return abilities;
}

Pen Renderer::penIn(std::uint8_t attribute, ColourMode mode, const PenAbilities& abilities) {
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
    switch (abilities.depth) {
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
    pen.bold = pen.bold && abilities.bold;
    pen.blink = pen.blink && abilities.blink;
    pen.reverse = pen.reverse && abilities.reverse;
    pen.underline = pen.underline && abilities.underline;
    if (abilities.depth != ColourDepth::None) {
        const int ncv = abilities.noColourVideo;
        if (ncv & kNoColourUnderline) pen.underline = false;
        if (ncv & kNoColourReverse) pen.reverse = false;
        if (ncv & kNoColourBlink) pen.blink = false;
        if (ncv & kNoColourBold) pen.bold = false;
    }
    return pen;
}

Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal) {
    return Renderer::penIn(attribute, mode, Renderer::penAbilitiesOf(terminal, mode));
}

PenKey PenKey::of(const Pen& pen) {
    auto colour = [](const TerminalColour& c, int at) {
        return (static_cast<std::uint64_t>(c.kind) << kValueBits | (c.value & kValueMask)) << at;
    };
    return PenKey(colour(pen.foreground, kForegroundAt) | colour(pen.background, kBackgroundAt) |
                  (pen.bold ? kBold : 0) | (pen.blink ? kBlink : 0) | (pen.reverse ? kReverse : 0) |
                  (pen.underline ? kUnderline : 0));
}

bool blanksLookAlike(const Pen& a, const Pen& b) {
    // Reversed or underlined, the foreground shows too: such a blank is
    // taken for what its whole pen shows; otherwise it shows its background.
    return PenKey::of(a).blankLook() == PenKey::of(b).blankLook();
}

namespace {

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

Renderer::Profile::Profile(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : sequences(terminal, colourDepthOf(terminal, mode) == ColourDepth::Rgb),
      depth(colourDepthOf(terminal, mode)),
      mode_(mode),
      abilities_(penAbilitiesOf(terminal, mode)),
      utf8_(characters.utf8),
      wide_(characters.wide) {
    // Reverse video the terminal can show in the colours in force, and turn off.
    reverseShows_ = !sequences[&T::reverse].empty() && !sequences[&T::attributesOff].empty() &&
                    !(depth != ColourDepth::None && (sequences[&T::noColourVideo] & kNoColourReverse));
    pens_.fill(PenKey::unknown());
    // The locale's own bytes, where it has them and they fit a glyph: none
    // is kept apart from its glyph. Longer ones (no character set has
    // them) leave the glyph to the line-drawing set or the nearest ASCII.
    for (int code = 0; code < 256 && !utf8_ && !characters.narrow.empty(); ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        const std::string_view bytes = characters.narrowBytes(byte);
        if (bytes.empty() || bytes.size() > Glyph::kMostBytes || wide_[byte] || cp437ToUnicode(byte) < 0x80) continue;
        narrow_.set(byte);
        Glyph& glyph = glyphs_[byte];
        std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
        glyph.size = static_cast<std::uint8_t>(bytes.size());
        glyph.space = glyph.blank = bytes == " ";
    }
    // The line-drawing characters by their VT100 keys, as lineDrawingCharacter
    // finds them (the first pair of a key), where the entry can switch to
    // the set and back. Only characters that are ASCII: no byte goes out
    // that the locale's character set cannot show.
    if (!sequences[&T::enterLineDrawing].empty() && !sequences[&T::exitLineDrawing].empty()) {
        const std::string& pairs = sequences[&T::lineDrawingPairs];
        std::bitset<128> found;
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto key = static_cast<unsigned char>(pairs[i]);
            if (key >= found.size() || found[key]) continue;
            found.set(key);
            if (isAsciiGraphic(pairs[i + 1])) lineDrawingCharacters_[key] = pairs[i + 1];
        }
    }
    // Whether any glyph goes through the line-drawing set: the renderer then
    // enables the set and keeps track of it.
    // A glyph the locale shows needs no key: in UTF-8 none does.
    for (int code = 0; code < 256 && !usesLineDrawing; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (inTheLocale(byte)) continue;
        const auto key = lineDrawingKey(byte);
        usesLineDrawing = key && lineDrawingCharacters_[static_cast<unsigned char>(*key)] != 0 &&
                          !(byte == kFullBlock && reverseShows_);
    }
}

bool Renderer::Profile::inTheLocale(std::uint8_t code) const {
    if (wide_[code]) return false;
    return utf8_ || cp437ToUnicode(code) < 0x80 || narrow_[code];
}

Renderer::Glyph Renderer::Profile::make(std::uint8_t code) const {
    // The locale's own bytes outside UTF-8 were made at the start.
    Glyph glyph;
    auto oneByte = [&glyph](char byte) {
        glyph.bytes[0] = byte;
        glyph.size = 1;
    };
    if (inTheLocale(code)) {
        // All of them in UTF-8, ASCII everywhere.
        const char32_t shown = cp437ToUnicode(code);
        if (shown < 0x80) {
            oneByte(static_cast<char>(shown));
        } else {
            std::string bytes;
            appendUtf8(bytes, shown);
            std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
            glyph.size = static_cast<std::uint8_t>(bytes.size());
        }
    } else if (code == kFullBlock && reverseShows_) {
        // A VT100-style line-drawing set has no block (GNU screen's "0"
        // for it shows as the digit): a blank in reverse video is one.
        oneByte(' ');
        glyph.reversed = true;
    } else if (const auto key = lineDrawingKey(code); key && lineDrawingCharacters_[static_cast<unsigned char>(*key)] != 0) {
        oneByte(lineDrawingCharacters_[static_cast<unsigned char>(*key)]);
        glyph.lineDrawing = true;
    } else {
        oneByte(nearestAscii(code));
    }
    glyph.space = glyph.size == 1 && glyph.bytes[0] == ' ';
    glyph.blank = glyph.space && !glyph.reversed;
    return glyph;
}

const Renderer::Glyph& Renderer::Profile::newGlyph(std::uint8_t code) const {
    glyphs_[code] = make(code);
    return glyphs_[code];
}

PenKey Renderer::Profile::newPen(std::uint8_t attribute) const {
    pens_[attribute] = PenKey::of(penIn(attribute, mode_, abilities_));
    return pens_[attribute];
}

Renderer::Renderer(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : profile_(terminal, mode, characters),
      backColourErase_(profile_.sequences[&T::backColourErase]),
      eraseOneLength_(profile_.sequences[&T::eraseCharacters].empty()
                          ? kNoErase
                          : profile_.sequences.countedLength(Counted::EraseCharacters, 1)) {
    model_.marginsOn = terminal.automaticMargins;
    if (!profile_.usesLineDrawing) model_.lineDrawing = false;
}

void Renderer::followWindowWidth(std::optional<int> columns) {
    rowsEndAtTheWindowsEdge_ = columns == kColumns;
    // Glyphs already written into a row's last column wrap as the window
    // they went to did: the cursor's place after them is no longer known.
    model_.wrapsTo.reset();
}

void Renderer::invalidate(Beyond beyond) {
    model_.repaintAll = true;
    // Kept until the repaint: a notice between a resize and the repaint
    // leaves what lies beyond the screen as unknown.
    if (beyond == Beyond::Unknown) model_.beyondUnknown = true;
    model_.pen = PenKey::unknown();
    model_.cursor.reset();
    model_.wrapsTo.reset();
    model_.cursorVisible.reset();
    if (profile_.usesLineDrawing) model_.lineDrawing.reset();
}

// The model's cells lie as the console's page does: a glyph and its
// attribute for each cell.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, glyph) == 0 && offsetof(Cell, attribute) == 1);

void Renderer::adopt(const ConsoleState& state) {
    std::memcpy(cells_.shown.data(), state.cells.data(), kPageBytes);
    cells_.known = state.owned;
    model_.repaintAll = false;
    if (state.cursorPlaced) model_.cursor = Position{state.row, state.pendingWrap ? kColumns : state.column};
    model_.cursorVisible = state.cursorVisible;
}

bool Renderer::lastCellScrolls() const { return model_.marginsOn; }

bool Renderer::canInsert() const {
    return (!terminal(&T::enterInsert).empty() && !terminal(&T::exitInsert).empty()) || !terminal(&T::parmInsert).empty() ||
           !terminal(&T::insertCharacter).empty();
}

void Renderer::record(int row, int column, Cell cell, int length) {
    const std::size_t first = indexOf(row, column);
    std::fill_n(cells_.shown.begin() + static_cast<std::ptrdiff_t>(first), length, cell);
    cells_.known.setRange(first, static_cast<std::size_t>(length));
}

const std::string& Renderer::stepOf(Counted direction) const {
    switch (direction) {
        case Counted::Down: return terminal(&T::cursorDown);
        case Counted::Up: return terminal(&T::cursorUp);
        case Counted::Right: return terminal(&T::cursorRight);
        default: return terminal(&T::cursorLeft);
    }
}

Renderer::Way Renderer::lineWay(Counted address, int from, int to, std::size_t limit) {
    const bool forward = to > from;
    const bool rows = address == Counted::RowAddress;
    const int steps = std::abs(to - from);
    const Counted counted = rows ? (forward ? Counted::Down : Counted::Up) : (forward ? Counted::Right : Counted::Left);
    // The first of the ways that is shortest: the address, the counted
    // move, the one-step move `steps` times.
    Way best = noWay();
    std::size_t bound = limit;
    if (const std::size_t size = profile_.sequences.countedLength(address, to - 1); size != 0 && size < bound) {
        best = Way{Way::Kind::Counted, address, static_cast<std::uint8_t>(to - 1), 0, 0, 0, size};
        bound = size;
    }
    if (const std::size_t size = profile_.sequences.countedLength(counted, steps); size != 0 && size < bound) {
        best = Way{Way::Kind::Counted, counted, static_cast<std::uint8_t>(steps), 0, 0, 0, size};
        bound = size;
    }
    const std::string& step = stepOf(counted);
    if (const std::size_t size = step.size() * static_cast<std::size_t>(steps); !step.empty() && size < bound) {
        best = Way{Way::Kind::Repeated, counted, static_cast<std::uint8_t>(steps), 0, 0, 0, size};
    }
    return best;
}

Renderer::Way Renderer::verticalWay(int from, int to, std::size_t limit) {
    if (from == to) return Way{};
    return lineWay(Counted::RowAddress, from, to, limit);
}

Renderer::Way Renderer::horizontalWay(int row, int from, int to, std::size_t limit) {
    if (from == to) return Way{};
    const int steps = std::abs(to - from);
    Way best = lineWay(Counted::ColumnAddress, from, to, limit);
    const std::size_t bound = best ? best.size : limit;
    if (to > from && model_.pen.known() && static_cast<std::size_t>(steps) < bound) {
        // Writing again what the cells in between already show, where they
        // show it in the pen and character set in force.
        std::size_t size = 0;
        bool possible = true;
        const std::uint64_t blankInForce = model_.pen.blankLook();
        for (int column = from; column < to && possible; ++column) {
            const std::size_t i = indexOf(row, column);
            const Cell shown = cells_.shown[i];
            const Glyph& glyph = profile_.glyph(shown.glyph);
            const PenKey shownPen = penOf(shown);
            possible = cells_.known[i] && (glyph.blank ? shownPen.blankLook() == blankInForce : shownPen == model_.pen) &&
                       (glyph.space || model_.lineDrawing == glyph.lineDrawing);
            size += glyph.size;
            possible = possible && size < bound;
        }
        if (possible) {
            best = Way{Way::Kind::WrittenAgain, Counted::Kinds, 0, static_cast<std::uint8_t>(row),
                       static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), size};
        }
    }
    return best;
}

void Renderer::append(std::string& out, const Way& way) {
    switch (way.kind) {
        case Way::Kind::None:
        case Way::Kind::Nothing:
            break;
        case Way::Kind::Repeated:
            for (int k = 0; k < way.times; ++k) out += stepOf(way.counted);
            break;
        case Way::Kind::Counted:
            profile_.sequences.appendCounted(out, way.counted, way.times);
            break;
        case Way::Kind::WrittenAgain:
            for (int column = way.from; column < way.to; ++column) {
                out += profile_.glyph(cells_.shown[indexOf(way.row, column)].glyph).text();
            }
            break;
    }
}

Renderer::Path Renderer::cursorPath(Position to) {
    Path path;
    path.to = to;
    if (model_.cursor && *model_.cursor == to) return path;
    // The cursor address, unless a path from where the cursor stands, from
    // the start of its row or from home is shorter.
    path.address = true;
    path.size = profile_.sequences.addressLength(to.row, to.column);
    auto tryFrom = [&](const std::string* first, Position from) {
        const std::size_t firstSize = first ? first->size() : 0;
        if (firstSize >= path.size) return;
        const Way vertical = verticalWay(from.row, to.row, path.size - firstSize);
        if (!vertical) return;
        const Way horizontal = horizontalWay(to.row, from.column, to.column, path.size - firstSize - vertical.size);
        if (!horizontal) return;
        path = Path{first, vertical, horizontal, false, to, firstSize + vertical.size + horizontal.size};
    };
    // From the start of the row or from home where the cursor is not
    // already there: that way would only be longer by its first step.
    if (model_.cursor) {
        tryFrom(nullptr, *model_.cursor);
        if (!terminal(&T::carriageReturn).empty() && model_.cursor->column != 1) {
            tryFrom(&terminal(&T::carriageReturn), {model_.cursor->row, 1});
        }
    }
    if (!terminal(&T::cursorHome).empty() && model_.cursor != Position{1, 1}) tryFrom(&terminal(&T::cursorHome), {1, 1});
    return path;
}

void Renderer::append(std::string& out, const Path& path) {
    if (path.address) {
        profile_.sequences.appendAddress(out, path.to.row, path.to.column);
        return;
    }
    if (path.first) out += *path.first;
    append(out, path.vertical);
    append(out, path.horizontal);
}

void Renderer::moveTo(std::string& out, int row, int column) {
    const Position to{row, column};
    if (model_.cursor && *model_.cursor == to) return;
    if (!terminal(&T::movesInAttributes) && model_.pen != PenKey{}) attributesOff(out);
    append(out, cursorPath(to));
    model_.cursor = to;
    model_.wrapsTo.reset();
}

void Renderer::attributesOff(std::string& out) {
    out += terminal(&T::attributesOff);
    model_.pen = PenKey{};
    if (model_.lineDrawing != false) {
        // sgr0 leaves the line-drawing set where it carries rmacs.
        const bool leavesLineDrawing = !terminal(&T::exitLineDrawing).empty() && !terminal(&T::attributesOff).empty() &&
                                       terminal(&T::attributesOff).find(terminal(&T::exitLineDrawing)) != std::string::npos;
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
void Renderer::appendRendition(Bytes& out, PenKey from, PenKey pen) {
    if (pen.bold() && !from.bold()) out += terminal(&T::bold);
    if (pen.blink() && !from.blink()) out += terminal(&T::blink);
    if (pen.reverse() && !from.reverse()) out += terminal(&T::reverse);
    if (pen.underline() && !from.underline()) out += terminal(&T::underline);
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

void Renderer::setPen(std::string& out, PenKey pen) {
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

std::size_t Renderer::penChangeSize(PenKey from, PenKey pen) {
    if (from == pen) return 0;
    ByteCount bytes;
    const bool off = turnsOff(from, pen);
    if (off) bytes += terminal(&T::attributesOff);
    appendRendition(bytes, off ? PenKey{} : from, pen);
    return bytes.size;
}

void Renderer::setLineDrawing(std::string& out, bool on) {
    if (model_.lineDrawing == on) return;
    out += on ? terminal(&T::enterLineDrawing) : terminal(&T::exitLineDrawing);
    model_.lineDrawing = on;
}

Renderer::GlyphRun Renderer::glyphRun(const Glyph& glyph, int count) {
    const std::size_t writtenOut = glyph.size * static_cast<std::size_t>(std::max(count, 0));
    const GlyphRun written{GlyphRun::Kind::WrittenOut, count, writtenOut};
    if (count <= 1 || terminal(&T::repeatCharacter).empty()) return written;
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

void Renderer::append(std::string& out, const Glyph& glyph, const GlyphRun& run) {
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

void Renderer::writeGlyph(std::string& out, const Glyph& glyph, int count) {
    // A blank is the same in either character set.
    if (!glyph.space) setLineDrawing(out, glyph.lineDrawing);
    append(out, glyph, glyphRun(glyph, count));
}

Renderer::RunWays Renderer::runWays(int column, Cell cell, int length, PenKey pen) {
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
    if (isBlank(cell) && erasingShows(pen)) {
        if (last == kColumns && !terminal(&T::clearToLineEnd).empty()) {
            ways.erase = RunWays::Erase::ToLineEnd;
            ways.eraseSize = terminal(&T::clearToLineEnd).size();
        }
        if (!terminal(&T::eraseCharacters).empty()) {
            const std::size_t size = profile_.sequences.countedLength(Counted::EraseCharacters, length);
            if (ways.erase == RunWays::Erase::None || size < ways.eraseSize) {
                ways.erase = RunWays::Erase::Characters;
                ways.eraseSize = size;
            }
        }
    }
    return ways;
}

void Renderer::paintRun(std::string& out, int row, int column, Cell cell, int length) {
    const Glyph& glyph = profile_.glyph(cell.glyph);
    if (length == 1 && !glyph.blank) {
        // One glyph that is no blank has one way: its bytes once, in its own
        // pen, with nothing to weigh but the move there.
        if (model_.wrapsTo && *model_.wrapsTo == Position{row, column}) model_.cursor = model_.wrapsTo;
        moveTo(out, row, column);
        setPen(out, penOf(cell));
        setLineDrawing(out, glyph.lineDrawing);
        out += glyph.text();
        model_.wrapsTo.reset();
        const std::size_t i = indexOf(row, column);
        cells_.shown[i] = cell;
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
        const Way past = horizontalWay(row, column, last + 1, saved + 1);
        eraseCost = past ? eraseCost + past.size : written + 1;
    }
    if (erase != Erase::None && (eraseCost <= written || writeScrolls)) {
        moveTo(out, row, column);
        setPen(out, pen);
        // The cursor stays where the run begins.
        if (erase == Erase::ToLineEnd) {
            out += terminal(&T::clearToLineEnd);
        } else {
            profile_.sequences.appendCounted(out, Counted::EraseCharacters, length);
        }
        record(row, column, cell, length);
        return;
    }
    // Glyphs written on from the end of the row above land here by the
    // terminal's own wrap: no move.
    if (model_.wrapsTo && *model_.wrapsTo == Position{row, column}) model_.cursor = model_.wrapsTo;
    moveTo(out, row, column);
    setPen(out, pen);
    if (!isBlank(cell)) setLineDrawing(out, glyph.lineDrawing);
    append(out, glyph, ways.repeated);
    if (ways.tail.count > 0) append(out, glyph, ways.tail);
    model_.wrapsTo.reset();
    record(row, column, cell, length);
    if (last == kColumns) {
        model_.cursor.reset();  // the terminal's cursor stays on (or wraps from) the last column
        // A glyph written into the last column leaves the terminal wrapping
        // to the next row, where the margins are on.
        if (row < kRows && model_.marginsOn && rowsEndAtTheWindowsEdge_) model_.wrapsTo = Position{row + 1, 1};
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
    writeGlyph(out, profile_.glyph(last.glyph), 1);
    model_.cursor = Position{kRows, kColumns};
    moveTo(out, kRows, kColumns - 1);
    setPen(out, penOf(before));
    const Glyph& inserted = profile_.glyph(before.glyph);
    if (!terminal(&T::enterInsert).empty() && !terminal(&T::exitInsert).empty()) {
        if (!inserted.space) setLineDrawing(out, inserted.lineDrawing);
        out += terminal(&T::enterInsert);
        out += inserted.text();
        out += terminal(&T::exitInsert);
    } else {
        out += terminal(&T::parmInsert).empty() ? terminal(&T::insertCharacter) : expand(terminal(&T::parmInsert), 1);
        writeGlyph(out, inserted, 1);
    }
    model_.cursor = Position{kRows, kColumns};
    record(kRows, kColumns - 1, before, 1);
    record(kRows, kColumns, last, 1);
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

CellSet Renderer::changedCells(const ConsoleState& state) const {
    CellSet send;
    if (model_.repaintAll) return send.set();
    // Nothing known yet: every cell the program wrote.
    if (!cells_.known.any()) return state.owned;
    // The cells the program wrote that the terminal is not known to show,
    // and those it shows otherwise: four cells that the terminal shows as
    // the state has them are passed over at once.
    static_assert(CellSet::kWordBits % kCellsAWord == 0 && kCellCount % kCellsAWord == 0);
    for (std::size_t k = 0; k < CellSet::kWords; ++k) {
        const std::uint64_t owned = state.owned.word(k);
        std::uint64_t changed = owned & ~cells_.known.word(k);
        const std::uint64_t compared = owned & cells_.known.word(k);
        const std::size_t first = k * CellSet::kWordBits;
        const std::size_t end = std::min(first + CellSet::kWordBits, kCellCount);
        for (std::size_t i = first; i < end && (compared >> (i - first)) != 0; i += kCellsAWord) {
            if (std::memcmp(cells_.shown.data() + i, state.cells.data() + 2 * i, 2 * kCellsAWord) == 0) continue;
            for (std::size_t j = i; j < i + kCellsAWord; ++j) {
                const std::uint64_t bit = std::uint64_t{1} << (j - first);
                if ((compared & bit) != 0 && !looksAlike(cells_.shown[j], cellOf(state, j))) changed |= bit;
            }
        }
        send.setWord(k, changed);
    }
    return send;
}

Renderer::Runs Renderer::runsOf(const ConsoleState& state, const CellSet& send, std::size_t changed) const {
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
            if (next == changedEnd || !looksAlike(cellOf(state, next), cell)) {
                // Text: on while each cell is a run of its own, unlike the
                // cell after it.
                for (; next + 1 < changedEnd; ++next) {
                    if (looksAlike(cellOf(state, next + 1), cellOf(state, next))) break;
                }
                if (next + 1 == changedEnd) next = changedEnd;
                runs.push(Run{row, column, static_cast<std::uint8_t>(next - i), cell, next - i == 1, true});
                i = next < changedEnd ? next : send.nextIn(next, end);
                continue;
            }
            if (cellOf(state, next) == cell) next = sameCellsUntil(state, next + 1, changedEnd, cell);
            const bool blank = isBlank(cell);
            bool uniform = true;
            if (next < changedEnd && blank) {
                const std::uint64_t look = profile_.pen(cell.attribute).blankLook();
                for (; next < changedEnd; ++next) {
                    const Cell other = cellOf(state, next);
                    if (other == cell) continue;
                    if (!isBlank(other) || profile_.pen(other.attribute).blankLook() != look) break;
                    uniform = false;
                }
            }
            runs.push(Run{row, column, static_cast<std::uint8_t>(next - i), cell, uniform, false});
            i = next < changedEnd ? next : send.nextIn(next, end);
        }
    }
    return runs;
}

void Renderer::paint(std::string& out, const ConsoleState& state, const Runs& runs, std::size_t enough,
                     std::optional<Cell> cleared) {
    const std::size_t start = out.size();
    int row = 0;
    for (const Run& run : runs) {
        if (!run.text && cleared && looksAlike(run.cell, *cleared)) continue;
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

void Renderer::paintOne(std::string& out, const ConsoleState& state, const Run& run) {
    const int row = run.row;
    const int column = run.column;
    const int length = run.length;
    const Cell cell = run.cell;
    const Glyph& glyph = profile_.glyph(cell.glyph);
    if (goesOnAsItIs(run, glyph)) {
        // What paintRun would send, found without weighing anything.
        out += glyph.text();
        model_.wrapsTo.reset();
        const std::size_t i = indexOf(row, column);
        cells_.shown[i] = cell;
        cells_.known.set(i);
        model_.cursor = Position{row, column + 1};
        return;
    }
    // A run that writes the last cell while the margins are on, where it
    // cannot be erased instead, would scroll.
    const bool scrolls = row == kRows && column + length - 1 == kColumns && lastCellScrolls() &&
                         !(glyph.blank && erasingShows(penForRun(cell, model_.pen)) &&
                           (!terminal(&T::eraseCharacters).empty() || !terminal(&T::clearToLineEnd).empty()));
    if (scrolls && !terminal(&T::marginsOff).empty()) {
        // Only the last cell needs the margins off: until it is written
        // the terminal's own wrap saves moves.
        out += terminal(&T::marginsOff);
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

void Renderer::paintText(std::string& out, const ConsoleState& state, const Run& run, std::optional<Cell> cleared) {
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
                const std::size_t i = indexOf(row, column);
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
                cells_.shown[i] = cell;
            }
            if (column > from) {
                out.append(written.data(), size);
                model_.wrapsTo.reset();
                cells_.known.setRange(indexOf(row, from), static_cast<std::size_t>(column - from));
                model_.cursor->column = column;
                continue;
            }
        }
        const Run one{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), 1,
                      cellOf(state, indexOf(row, column)), true, false};
        if (!(cleared && looksAlike(one.cell, *cleared))) paintOne(out, state, one);
        ++column;
    }
}

bool Renderer::goesOnAsItIs(const Run& run, const Glyph& glyph) const {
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

template <class Each>
void Renderer::forEachRun(const ConsoleState& state, const Runs& runs, Each each) const {
    for (const Run& run : runs) {
        if (!run.text) {
            if (!each(run)) return;
            continue;
        }
        for (int k = 0; k < run.length; ++k) {
            const auto column = static_cast<std::uint8_t>(run.column + k);
            if (!each(Run{run.row, column, 1, cellOf(state, indexOf(run.row, column)), true, false})) return;
        }
    }
}

std::uint8_t Renderer::mostCommonBlank(const ConsoleState& state, const Runs& runs) const {
    // Blanks are counted by what they show: a blank in any attribute that
    // looks the same counts for each.
    std::array<int, 256> blanks{};
    for (const Run& run : runs) {
        const std::size_t first = indexOf(run.row, run.column);
        if (run.text) {
            // Each cell a run of its own: its blanks counted one by one.
            for (std::size_t i = first; i < first + run.length; ++i) {
                if (isBlank(cellOf(state, i))) ++blanks[state.cells[2 * i + 1]];
            }
            continue;
        }
        if (!isBlank(run.cell)) continue;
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

std::string Renderer::clearScreenIn(const ConsoleState& state, std::uint8_t attribute, const Runs& runs) {
    std::string out;
    // The clear in the pen of the first glyph to be written after it, where
    // its blanks look the same: that pen is then already in force.
    const Cell blank{' ', attribute};
    PenKey pen = profile_.pen(attribute);
    forEachRun(state, runs, [&](const Run& run) {
        if (looksAlike(run.cell, blank)) return true;
        const PenKey first = penOf(run.cell);
        if (first.blankLook() == pen.blankLook() && erasingShows(first)) pen = first;
        return false;
    });
    setPen(out, pen);
    // The clear, or home and the erase to the screen's end where that is shorter.
    const std::string& clear = terminal(&T::clearScreen);
    const std::string& toScreenEnd = terminal(&T::clearToScreenEnd);
    const Path home = toScreenEnd.empty() ? Path{} : cursorPath({1, 1});
    if (!toScreenEnd.empty() && (clear.empty() || home.size + toScreenEnd.size() < clear.size())) {
        append(out, home);
        out += toScreenEnd;
    } else {
        out += clear;
    }
    model_.cursor = Position{1, 1};
    model_.wrapsTo.reset();
    cells_.shown.fill(blank);
    cells_.known.set();
    return out;
}

std::size_t Renderer::leastBytesWithoutClear(const ConsoleState& state, const Runs& runs) {
    if (!terminal(&T::movesInAttributes)) return 0;
    std::size_t least = 0;
    PenKey inForce = model_.pen;
    forEachRun(state, runs, [&](const Run& run) {
        // The last cell may go out another way, or not at all (paint).
        if (run.row == kRows && run.column + run.length - 1 == kColumns) return false;
        const PenKey pen = penForRun(run.cell, inForce);
        least += penChangeSize(inForce, pen);
        inForce = pen;
        if (run.length == 1 && !isBlank(run.cell)) {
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

void Renderer::paintWithOrWithoutClear(std::string& out, const ConsoleState& state, const CellSet& send,
                                       std::size_t changed) {
    const Runs runs = runsOf(state, send, changed);
    const bool canClear = !terminal(&T::clearScreen).empty() || !terminal(&T::clearToScreenEnd).empty();
    // A repaint of every cell after the window changed size clears the
    // whole window, so that nothing drawn for the size before stays
    // beyond the screen.
    const bool clearsTheWindow = std::exchange(model_.beyondUnknown, false) && send.all() && canClear;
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

void Renderer::clearTheWindow(std::string& out) {
    attributesOff(out);
    const std::string& clear = terminal(&T::clearScreen);
    if (clear.empty()) {
        moveTo(out, 1, 1);
        out += terminal(&T::clearToScreenEnd);
    } else {
        out += clear;
    }
    model_.cursor = Position{1, 1};
    model_.wrapsTo.reset();
    cells_.known = CellSet{};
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
    // About a byte a changed cell, once: the screen's bytes are not made
    // again as they grow.
    const std::size_t changed = send.count();
    out.reserve(changed);
    // A program that has not placed the cursor leaves it where the shell had it.
    const bool keepShellCursor = !state.cursorPlaced && send.any() && !terminal(&T::saveCursor).empty() &&
                                 !terminal(&T::restoreCursor).empty();
    if (keepShellCursor) out += terminal(&T::saveCursor);
    paintWithOrWithoutClear(out, state, send, changed);
    model_.repaintAll = false;
    if (keepShellCursor) {
        // Restoring the cursor also restores the rendition it was saved with.
        out += terminal(&T::restoreCursor);
        model_.cursor.reset();
        model_.wrapsTo.reset();
        model_.pen = PenKey::unknown();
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
    invalidate(Beyond::AsItWas);
    std::string out;
    attributesOff(out);
    if (profile_.usesLineDrawing) setLineDrawing(out, false);
    if (!terminal(&T::clearScreen).empty()) {
        out += terminal(&T::clearScreen);
    } else {
        profile_.sequences.appendAddress(out, 1, 1);
        out += terminal(&T::clearToScreenEnd);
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
