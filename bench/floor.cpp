/*
 * Finds the shortest byte stream that paints a 25 x 80 screen, as a shortest-path search over
 * states of the painting. exactFloor builds an Entry (the expanded strings) and a Target (glyph
 * bytes and pens), joins them in a Painting that prices moves and pen changes, and runs cheapest
 * for several starts: margins on or off, with or without a clear. cheapest goes through layers by
 * the number of finished cells, keeps the least cost for each state and rebuilds the winning
 * stream from back links. Painting refers to Entry and Target, and Target to the screen, so these
 * must outlive it.
 */
#include "floor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "text/cp437.h"
#include "text/utf8.h"
#include "renderer.h"
#include "terminfo.h"

namespace rvt::bench {

namespace {

// The terminfo library's expansion, padding dropped; defined at the end of
// the file, after the library's header.
std::string byLibrary(const std::string& capability, int p1);
std::string byLibrary(const std::string& capability, int p1, int p2);

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kCells = kRows * kColumns;
constexpr int kLastCell = kCells - 1;

// Cells count from 0 in row-major order, rows and columns from 1. Cell 85 is in row 85 / 80 + 1 =
// 2, column 85 % 80 + 1 = 6.
int rowOf(int cell) { return cell / kColumns + 1; }
int columnOf(int cell) { return cell % kColumns + 1; }

// The cursor, as the painting knows it: at a cell, nowhere known, or waiting
// in a row's last column to wrap to the cell that follows.
struct Cursor {
    enum class Kind : std::uint8_t { At, Unknown, WrapsTo };
    Kind kind = Kind::Unknown;
    // Stays 0 while the kind is Unknown, so that unknown cursors share one State::key. For WrapsTo
    // it is the first cell of the next row, not the one the cursor stands on.
    int cell = 0;
};

// Lies outside Target's pen indexes, which start at 0. shows() is false for it, so nothing is
// retyped in it, and penChange() leaves it through the full reset.
constexpr int kUnknownPen = -1;

// The entry's strings, and the expansions the painting weighs, each made once.
class Entry {
public:
    explicit Entry(const TerminalDescription& t) : t_(t) {
        for (std::string* plain : {&t_.cursorHome, &t_.carriageReturn, &t_.cursorRight, &t_.cursorLeft, &t_.cursorDown,
                                   &t_.cursorUp, &t_.hideCursor, &t_.marginsOff, &t_.marginsOn, &t_.bold, &t_.blink,
                                   &t_.reverse, &t_.underline, &t_.attributesOff, &t_.clearToLineEnd,
                                   &t_.clearToScreenEnd, &t_.clearScreen, &t_.insertCharacter, &t_.enterInsert,
                                   &t_.exitInsert}) {
            *plain = expand(*plain);
        }
        // A line feed may also return the carriage (the line discipline's
        // ONLCR): not a way down.
        if (t_.cursorDown == "\n") t_.cursorDown.clear();
        // The address counts from 0, unlike rowOf and columnOf: cell 80, in row 2 and column 1, is
        // asked for with 1 and 0.
        for (int cell = 0; cell < kCells; ++cell) {
            cup_[static_cast<std::size_t>(cell)] = byLibrary(t_.cursorAddress, rowOf(cell) - 1, columnOf(cell) - 1);
        }
        // For hpa_ and vpa_ the index is a position counted from 0, for the others a distance or a
        // count. The count 80 is needed to erase a whole row.
        for (int n = 0; n <= kColumns; ++n) {
            const auto i = static_cast<std::size_t>(n);
            hpa_[i] = byLibrary(t_.columnAddress, n);
            vpa_[i] = byLibrary(t_.rowAddress, n);
            cuf_[i] = byLibrary(t_.parmRight, n);
            cub_[i] = byLibrary(t_.parmLeft, n);
            cud_[i] = byLibrary(t_.parmDown, n);
            cuu_[i] = byLibrary(t_.parmUp, n);
            ech_[i] = byLibrary(t_.eraseCharacters, n);
            if (n >= 2 && !t_.repeatCharacter.empty()) {
                // Two different characters show where the glyph ends up in the expansion. If each
                // comes out first and the same tail follows, the tail carries just the count and
                // can be put after a glyph of several bytes too.
                const std::string one = byLibrary(t_.repeatCharacter, 'a', n);
                const std::string other = byLibrary(t_.repeatCharacter, 'Z', n);
                if (one.size() > 1 && one[0] == 'a' && other[0] == 'Z' && one.substr(1) == other.substr(1)) {
                    repeatTail_[i] = one.substr(1);
                    repeatTakesAnyGlyph_ = true;
                }
            }
        }
    }

    const TerminalDescription& strings() const { return t_; }
    const std::string& cup(int cell) const { return cup_[static_cast<std::size_t>(cell)]; }
    const std::string& hpa(int column) const { return hpa_[static_cast<std::size_t>(column - 1)]; }
    const std::string& vpa(int row) const { return vpa_[static_cast<std::size_t>(row - 1)]; }
    const std::string& cuf(int n) const { return cuf_[static_cast<std::size_t>(n)]; }
    const std::string& cub(int n) const { return cub_[static_cast<std::size_t>(n)]; }
    const std::string& cud(int n) const { return cud_[static_cast<std::size_t>(n)]; }
    const std::string& cuu(int n) const { return cuu_[static_cast<std::size_t>(n)]; }
    const std::string& ech(int n) const { return ech_[static_cast<std::size_t>(n)]; }

    // The entry's rep for `count` glyphs, where it repeats this glyph.
    std::optional<std::string> repeat(const std::string& glyph, int count) const {
        if (t_.repeatCharacter.empty() || count < 2) return std::nullopt;
        if (repeatTakesAnyGlyph_) return glyph + repeatTail_[static_cast<std::size_t>(count)];
        // A glyph of several bytes cannot be passed as the one character parameter.
        if (glyph.size() != 1) return std::nullopt;
        return byLibrary(t_.repeatCharacter, static_cast<unsigned char>(glyph[0]), count);
    }

    const std::string& colour(int number, bool foreground) const {
        // Expanded at first use and kept, since the search asks for the same colours again and
        // again. The reference returned stays valid as later colours are added: unordered_map does
        // not move its elements on a rehash.
        auto& cache = foreground ? foregrounds_ : backgrounds_;
        auto found = cache.find(number);
        if (found == cache.end()) {
            found = cache.emplace(number, byLibrary(foreground ? t_.setForeground : t_.setBackground, number)).first;
        }
        return found->second;
    }

private:
    TerminalDescription t_;
    std::array<std::string, kCells> cup_;
    std::array<std::string, kColumns + 1> hpa_, vpa_, cuf_, cub_, cud_, cuu_, ech_, repeatTail_;
    bool repeatTakesAnyGlyph_ = false;
    mutable std::unordered_map<int, std::string> foregrounds_, backgrounds_;
};

// The screen as the painting sees it: each cell's glyph bytes and the pens
// that show it.
class Target {
public:
    // Gives each distinct pen an index in order of first appearance; State, fitting() and
    // penChange() pass pens around as these indexes.
    explicit Target(const FloorScreen& screen) : screen_(screen) {
        for (const FloorCell& cell : screen.cells) {
            std::string bytes;
            appendUtf8(bytes, cell.glyph);
            glyphs_.push_back(bytes);
            if (std::find(pens_.begin(), pens_.end(), cell.pen) == pens_.end()) pens_.push_back(cell.pen);
        }
        // A list is never empty, as a cell's own pen passes shows(); cheapest relies on this when
        // it calls front().
        for (int cell = 0; cell < kCells; ++cell) {
            std::vector<int> fitting;
            for (int p = 0; p < static_cast<int>(pens_.size()); ++p) {
                if (shows(cell, p)) fitting.push_back(p);
            }
            fitting_.push_back(fitting);
        }
    }

    const FloorCell& cell(int i) const { return screen_.cells[static_cast<std::size_t>(i)]; }
    const std::string& glyph(int i) const { return glyphs_[static_cast<std::size_t>(i)]; }
    const FloorPen& pen(int p) const { return pens_[static_cast<std::size_t>(p)]; }
    int penCount() const { return static_cast<int>(pens_.size()); }
    const std::vector<int>& fitting(int i) const { return fitting_[static_cast<std::size_t>(i)]; }
    const FloorScreen& screen() const { return screen_; }

    // A blank shows only its background, unless reversed or underlined.
    bool plainBlank(int i) const { return cell(i).glyph == U' ' && !cell(i).pen.reverse && !cell(i).pen.underline; }
    // Whether writing the cell's glyph in pen p shows the cell.
    bool shows(int i, int p) const {
        if (p < 0) return false;
        const FloorPen& q = pen(p);
        // Foreground, bold and blink do not matter here, so a blank in colour 7 on 4 can also be
        // written in 3 on 4. This lets the search keep the pen in force across blanks.
        if (plainBlank(i)) return !q.reverse && !q.underline && q.background == cell(i).pen.background;
        return q == cell(i).pen;
    }

private:
    const FloorScreen& screen_;
    std::vector<std::string> glyphs_;
    std::vector<FloorPen> pens_;
    std::vector<std::vector<int>> fitting_;
};

// Prices the steps between two states. The results are the bytes themselves, so their size is the
// cost; the cursor and the pen in force come in as arguments and are not remembered here.
class Painting {
public:
    Painting(const Entry& entry, const Target& target) : entry_(entry), t_(entry.strings()), target_(target) {}

    // The cheapest way from one rendition to another.
    std::string penChange(int from, int to) const {
        if (from == to) return {};
        const FloorPen& q = target_.pen(to);
        std::string viaReset = t_.attributesOff + attributes(FloorPen{}, q) + colours(FloorPen{}, q);
        if (from == kUnknownPen) return viaReset;
        const FloorPen& p = target_.pen(from);
        // Without the reset nothing here turns an attribute off or goes back to colour -1. From
        // bold on background 1 to bold on background 4 the background alone can be sent; dropping
        // the bold needs the reset.
        const bool onlyAdds = (!p.bold || q.bold) && (!p.blink || q.blink) && (!p.reverse || q.reverse) &&
                              (!p.underline || q.underline) && (p.foreground < 0 || q.foreground >= 0) &&
                              (p.background < 0 || q.background >= 0);
        if (!onlyAdds) return viaReset;
        std::string added = attributes(p, q) + colours(p, q);
        return added.size() < viaReset.size() ? added : viaReset;
    }

    // The cheapest move; `toWrite` where a glyph goes out next (which the
    // terminal's own wrap may bring there).
    std::string move(Cursor from, int to, int pen, bool toWrite) const {
        // cup works from anywhere, so there is always an answer, and other ways replace it only
        // when shorter. This relies on exactFloor refusing an entry without cursorAddress.
        std::string best = entry_.cup(to);
        auto keep = [&best](std::optional<std::string> way) {
            if (way && way->size() < best.size()) best = std::move(*way);
        };
        const int row = rowOf(to), column = columnOf(to);
        // Vertical comes first because horizontalPath may write cells of the target row again,
        // which is right only once the cursor is in that row. If either part has no way, the whole
        // path is dropped.
        auto path = [&](const std::string& first, int fromRow, int fromColumn) -> std::optional<std::string> {
            const auto vertical = verticalPath(fromRow, row);
            if (!vertical) return std::nullopt;
            const auto horizontal = horizontalPath(row, fromColumn, column, pen);
            if (!horizontal) return std::nullopt;
            return first + *vertical + *horizontal;
        };
        switch (from.kind) {
            case Cursor::Kind::At:
                if (from.cell == to) return {};
                keep(path("", rowOf(from.cell), columnOf(from.cell)));
                if (!t_.carriageReturn.empty()) keep(path(t_.carriageReturn, rowOf(from.cell), 1));
                break;
            case Cursor::Kind::WrapsTo:
                // The next glyph lands here by itself. An erase does not set off the wrap, so with
                // toWrite false a real move is needed.
                if (from.cell == to && toWrite) return {};
                // Glyphs written again from the row's start land by the wrap.
                if (rowOf(from.cell) == row && to > from.cell) keep(retyped(from.cell, to, pen));
                break;
            case Cursor::Kind::Unknown:
                break;
        }
        if (!t_.cursorHome.empty()) keep(path(t_.cursorHome, 1, 1));
        return best;
    }

    const Entry& entry() const { return entry_; }

private:
    std::string attributes(const FloorPen& p, const FloorPen& q) const {
        std::string out;
        if (q.bold && !p.bold) out += t_.bold;
        if (q.blink && !p.blink) out += t_.blink;
        if (q.reverse && !p.reverse) out += t_.reverse;
        if (q.underline && !p.underline) out += t_.underline;
        return out;
    }

    std::string colours(const FloorPen& p, const FloorPen& q) const {
        const bool foreground = q.foreground >= 0 && q.foreground != p.foreground;
        const bool background = q.background >= 0 && q.background != p.background;
        const std::string f = foreground ? entry_.colour(q.foreground, true) : std::string();
        const std::string b = background ? entry_.colour(q.background, false) : std::string();
        // Where mergedRendition gives nothing, the two sequences go out one after the other.
        if (foreground && background) {
            if (auto merged = mergedRendition(f, b)) return *merged;
        }
        return f + b;
    }

    // Picks the shortest way, the earlier one at equal length. An empty string counts as a missing
    // capability, so callers must settle a move of no distance before they ask.
    static std::optional<std::string> shortest(std::initializer_list<std::optional<std::string>> ways) {
        std::optional<std::string> best;
        for (const auto& way : ways) {
            if (way && !way->empty() && (!best || way->size() < best->size())) best = way;
        }
        return best;
    }
    static std::optional<std::string> nonEmpty(const std::string& s) {
        return s.empty() ? std::nullopt : std::optional<std::string>(s);
    }
    static std::optional<std::string> steps(const std::string& step, int count) {
        if (step.empty()) return std::nullopt;
        std::string out;
        for (int i = 0; i < count; ++i) out += step;
        return out;
    }

    std::optional<std::string> verticalPath(int from, int to) const {
        // An empty string is a way that costs nothing, nullopt is no way at all; path() tells the
        // two apart.
        if (from == to) return std::string();
        const int n = std::abs(to - from);
        return shortest({nonEmpty(entry_.vpa(to)), to > from ? nonEmpty(entry_.cud(n)) : nonEmpty(entry_.cuu(n)),
                         steps(to > from ? t_.cursorDown : t_.cursorUp, n)});
    }

    std::optional<std::string> horizontalPath(int row, int from, int to, int pen) const {
        if (from == to) return std::string();
        const int n = std::abs(to - from);
        // Index of the starting cell: row 2, column 5 gives 80 + 5 - 1 = 84. Going right to column
        // 8 may then retype cells 84 to 86, which costs three bytes if their glyphs are ASCII.
        const int start = (row - 1) * kColumns + from - 1;
        return shortest({nonEmpty(entry_.hpa(to)), to > from ? nonEmpty(entry_.cuf(n)) : nonEmpty(entry_.cub(n)),
                         steps(to > from ? t_.cursorRight : t_.cursorLeft, n),
                         to > from ? retyped(start, start + n, pen) : std::nullopt});
    }

    // The cells [from, to) written again, where the pen in force shows them.
    std::optional<std::string> retyped(int from, int to, int pen) const {
        // The range stays in one row and stops before `to`, so the last column is not written and
        // no wrap is left pending. A single cell that the pen would show wrongly rules out the
        // whole way.
        std::string out;
        for (int i = from; i < to; ++i) {
            if (!target_.shows(i, pen)) return std::nullopt;
            out += target_.glyph(i);
        }
        return out;
    }

    const Entry& entry_;
    const TerminalDescription& t_;
    const Target& target_;
};

// One state of the painting: every cell before `done` shows as it should,
// the cursor and the pen as given.
struct State {
    int done;
    Cursor cursor;
    int pen;
    // Packs the state into one number, with pen + 1 so that the unknown pen becomes 0. The pen's
    // part has room for values below 1024. For done 1, a cursor At cell 1 and pen 0 the key is ((1
    // * 3 + 0) * 2001 + 1) * 1024 + 1 = 6148097.
    long long key() const {
        const int kind = static_cast<int>(cursor.kind);
        return ((static_cast<long long>(done) * 3 + kind) * (kCells + 1) + cursor.cell) * 1024 + (pen + 1);
    }
};

struct Reached {
    // The largest value marks an entry that operator[] has just made, so the first way to a state
    // is taken whatever it costs.
    std::size_t cost = std::numeric_limits<std::size_t>::max();
    State state{};
    long long from = -1;  // the key of the state before, in the layer `fromLayer`
    // Stays -1 for the start, which ends the walk back in streamTo.
    int fromLayer = -1;
    std::string bytes;    // what goes out from there to here
};

// The least painting from one start: the first bytes (rmam, a clear), the
// cells they leave right, and the margins in force.
std::optional<std::string> cheapest(const Painting& painting, const Target& target, const std::string& first,
                                    State start, const std::vector<bool>& right, bool marginsOff) {
    const TerminalDescription& t = painting.entry().strings();
    const bool wraps = t.automaticMargins && !marginsOff;
    // For each cell, the first one from there on that still needs painting, filled from the end.
    // If a clear left cells 0 to 4 right but not cell 5, entries 0 to 5 are all 5. kCells means
    // nothing is left.
    std::vector<int> firstToPaint(kCells + 1, kCells);
    for (int i = kCells - 1; i >= 0; --i) firstToPaint[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] ? firstToPaint[static_cast<std::size_t>(i) + 1] : i;
    std::vector<std::unordered_map<long long, Reached>> layers(kCells + 1);
    layers[static_cast<std::size_t>(start.done)][start.key()] = Reached{first.size(), start, -1, -1, first};
    std::optional<std::pair<std::size_t, std::string>> best;
    const bool canInsert = (!t.enterInsert.empty() && !t.exitInsert.empty()) || !t.insertCharacter.empty() ||
                           !t.parmInsert.empty();
    const int cursorCell = (target.screen().cursorRow - 1) * kColumns + target.screen().cursorColumn - 1;

    // Keeps the cheapest way to each state, the first one found at equal cost. `bytes` is just the
    // piece between the two states, so the stream so far is not copied at each step.
    auto reach = [&layers](int fromLayer, const Reached& from, State to, std::string bytes) {
        const std::size_t cost = from.cost + bytes.size();
        Reached& there = layers[static_cast<std::size_t>(to.done)][to.key()];
        if (cost < there.cost) there = Reached{cost, to, from.state.key(), fromLayer, std::move(bytes)};
    };
    // Follows the links back to the start, so the pieces are collected last to first and joined in
    // reverse.
    auto streamTo = [&layers](const Reached& end, std::string last) {
        std::vector<const std::string*> parts;
        const Reached* at = &end;
        while (at) {
            parts.push_back(&at->bytes);
            at = at->fromLayer < 0 ? nullptr : &layers[static_cast<std::size_t>(at->fromLayer)].at(at->from);
        }
        std::string out;
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) out += **part;
        return out + last;
    };

    // A step finishes at least cell f, which is not before `done`, and so leads to a later layer.
    // A layer is therefore final when its turn comes, its links stay valid, and reach() does not
    // insert into the map being walked.
    for (int layer = 0; layer <= kCells; ++layer) {
        for (const auto& [key, reached] : layers[static_cast<std::size_t>(layer)]) {
            const State& s = reached.state;
            const int f = firstToPaint[static_cast<std::size_t>(s.done)];
            // The closing bytes count too: a painting that ends nearer to the cursor's final place
            // can beat one that was shorter up to here.
            if (f == kCells) {
                std::string last = painting.move(s.cursor, cursorCell, s.pen, false);
                if (!target.screen().cursorVisible) last += t.hideCursor;
                if (target.screen().ended) {
                    if (s.pen != kUnknownPen && target.pen(s.pen) != FloorPen{}) last += expand(t.attributesOff);
                    if (marginsOff) last += expand(t.marginsOn);
                }
                if (!best || reached.cost + last.size() < best->first) {
                    best = {reached.cost + last.size(), streamTo(reached, last)};
                }
                continue;
            }
            const std::string toWrite = painting.move(s.cursor, f, s.pen, true);
            // Differs from toWrite when the cursor waits to wrap to f. Both moves are worked out
            // in the old pen, since the pen change goes out after the move.
            const std::string toErase = painting.move(s.cursor, f, s.pen, false);
            const int rowEnd = (rowOf(f) - 1) * kColumns + kColumns - 1;
            // Each fitting pen is followed up, because a dearer change here may save one at a
            // later cell.
            for (const int q : target.fitting(f)) {
                const std::string pen = painting.penChange(s.pen, q);
                const FloorPen& qp = target.pen(q);
                // Written: one glyph, or a run repeated.
                const bool lastScrolls = wraps && f == kLastCell;
                if (!lastScrolls) {
                    Cursor after{Cursor::Kind::At, f + 1};
                    if (columnOf(f) == kColumns) {
                        // After cell 79 the cursor is WrapsTo 80 with wrapping on. With it off it
                        // stays At 79, and the next row costs a move.
                        after = wraps ? Cursor{Cursor::Kind::WrapsTo, f + 1}
                                      : Cursor{Cursor::Kind::At, f};  // the margins hold it in the last column
                    }
                    reach(layer, reached, State{f + 1, after, q}, toWrite + pen + target.glyph(f));
                    int length = 1;
                    // The run stays in its row and, with wrapping on, stops before the screen's
                    // last cell, which must not be written directly.
                    while (f + length <= rowEnd && !(wraps && f + length == kLastCell) &&
                           target.cell(f + length).glyph == target.cell(f).glyph && target.shows(f + length, q)) {
                        ++length;
                        // With the margins on, no repeat ends in the row's
                        // last two columns: libvterm, which checks the floor,
                        // loses the glyph written into the last column
                        // after one.
                        if (wraps && f + length - 1 >= rowEnd - 1) continue;
                        if (auto repeated = painting.entry().repeat(target.glyph(f), length)) {
                            const int end = f + length;
                            // A run that fills the last column leaves the cursor unknown, so the
                            // next move is cup or starts from home. This arises just with the
                            // margins off, as the check above skips such runs otherwise.
                            const Cursor afterRun = columnOf(end - 1) == kColumns ? Cursor{} : Cursor{Cursor::Kind::At, end};
                            reach(layer, reached, State{end, afterRun, q}, toWrite + pen + *repeated);
                        }
                    }
                }
                // Erased, where erasing in the pen leaves the cells' background.
                // Without bce an erase is certain only in the terminal's own
                // background: a terminal may still erase in the current one.
                const int erasedBackground = qp.background;
                const bool erases = !qp.reverse && !qp.underline && !qp.blink &&
                                    (t.backColourErase || qp.background == -1);
                if (erases && target.plainBlank(f) && target.cell(f).pen.background == erasedBackground) {
                    int length = 0;
                    // An erase leaves the cursor at f and does not scroll, so the run may take in
                    // the screen's last cell even with wrapping on. Each length is offered, as a
                    // shorter erase may fit better with what follows.
                    while (f + length <= rowEnd && target.plainBlank(f + length) &&
                           target.cell(f + length).pen.background == erasedBackground) {
                        ++length;
                        if (!painting.entry().ech(length).empty()) {
                            reach(layer, reached, State{f + length, Cursor{Cursor::Kind::At, f}, q},
                                  toErase + pen + painting.entry().ech(length));
                        }
                    }
                    // The run has reached the row's end: in the first row, f = 70 and length 10
                    // give 80 = rowEnd + 1. So clearToLineEnd removes nothing that should stay.
                    if (f + length == rowEnd + 1 && !t.clearToLineEnd.empty()) {
                        reach(layer, reached, State{rowEnd + 1, Cursor{Cursor::Kind::At, f}, q},
                              toErase + pen + t.clearToLineEnd);
                    }
                }
            }
            // The last cell, where writing it would scroll: its glyph into
            // the column before, and that column's glyph inserted in front.
            if (wraps && canInsert && f >= kLastCell - 1) {
                // With f at 1998 or 1999, the cells before these two are right already. The last
                // glyph is written at 1998, the cursor goes back, and the glyph inserted there
                // pushes it to 1999. Cell 1998 is redone even if it was right, and one fitting pen
                // is tried for each cell.
                const int before = kLastCell - 1;
                const int lastPen = target.fitting(kLastCell).front();
                const int beforePen = target.fitting(before).front();
                std::string bytes = painting.move(s.cursor, before, s.pen, true) + painting.penChange(s.pen, lastPen) +
                                    target.glyph(kLastCell);
                bytes += painting.move(Cursor{Cursor::Kind::At, kLastCell}, before, lastPen, false);
                bytes += painting.penChange(lastPen, beforePen);
                // In insert mode the glyph itself pushes the rest of the row along; the other two
                // strings open a gap that the glyph then fills.
                if (!t.enterInsert.empty() && !t.exitInsert.empty()) {
                    bytes += t.enterInsert + target.glyph(before) + t.exitInsert;
                } else if (!t.insertCharacter.empty()) {
                    bytes += t.insertCharacter + target.glyph(before);
                } else {
                    bytes += byLibrary(t.parmInsert, 1) + target.glyph(before);
                }
                reach(layer, reached, State{kCells, Cursor{Cursor::Kind::At, kLastCell}, beforePen}, bytes);
            }
        }
        // A layer is needed only while the streams are put together.
    }
    // Happens when the last cell can be neither written, for fear of scrolling, nor erased, nor
    // filled by an insert.
    if (!best) return std::nullopt;
    return best->second;
}

}  // namespace

std::optional<Floor> exactFloor(const FloorScreen& screen, const std::string& term) {
    const auto description = terminfoDescription(term);
    // Target and the search index kCells cells without checking again, so the count must match
    // exactly here.
    if (!description || description->cursorAddress.empty() || screen.cells.size() != kCells) return std::nullopt;
    const Entry entry(*description);
    const Target target(screen);
    for (int p = 0; p < target.penCount(); ++p) {
        const FloorPen& pen = target.pen(p);
        if ((pen.foreground >= 0 || pen.background >= 0) && !description->hasColours()) return std::nullopt;
    }
    const Painting painting(entry, target);
    const TerminalDescription& t = entry.strings();
    std::optional<std::string> best;
    auto keep = [&best](std::optional<std::string> stream) {
        if (stream && (!best || stream->size() < best->size())) best = std::move(stream);
    };
    const bool canSwitchMarginsOff = t.automaticMargins && !t.marginsOff.empty();
    // Both settings are tried, as neither wins in general: switching the margins off costs bytes
    // and the free wrap into the next row, but lets the last cell be written like the others.
    for (const bool marginsOff : {false, true}) {
        if (marginsOff && !canSwitchMarginsOff) continue;
        const std::string first = marginsOff ? t.marginsOff : std::string();
        // Without a clear: nothing on the screen is known.
        keep(cheapest(painting, target, first, State{0, Cursor{}, kUnknownPen}, std::vector<bool>(kCells, false),
                      marginsOff));
        // With the clear in each pen that erases.
        std::optional<std::string> clear;
        if (!t.clearScreen.empty()) clear = t.clearScreen;
        // clearToScreenEnd erases from the cursor on, so it needs the home in front to clear
        // everything. The pair is taken only when it is shorter than clearScreen.
        if (!t.clearToScreenEnd.empty() && !t.cursorHome.empty() &&
            (!clear || t.cursorHome.size() + t.clearToScreenEnd.size() < clear->size())) {
            clear = t.cursorHome + t.clearToScreenEnd;
        }
        if (!clear) continue;
        for (int q = 0; q < target.penCount(); ++q) {
            const FloorPen& pen = target.pen(q);
            if (pen.reverse || pen.underline || pen.blink) continue;
            if (!t.backColourErase && pen.background != -1) continue;
            const int background = pen.background;
            // Cells the clear has already made right. If all of them are, firstToPaint[0] is
            // kCells and just the closing bytes remain.
            std::vector<bool> right(kCells);
            for (int i = 0; i < kCells; ++i) {
                right[static_cast<std::size_t>(i)] =
                    target.plainBlank(i) && target.cell(i).pen.background == background;
            }
            // The pen is set before the clear, which erases in it, and is still in force
            // afterwards. The whole prefix goes in as `first`, so its bytes count towards the
            // cost.
            keep(cheapest(painting, target, first + painting.penChange(kUnknownPen, q) + *clear,
                          State{0, Cursor{Cursor::Kind::At, 0}, q}, right, marginsOff));
        }
    }
    if (!best) return std::nullopt;
    return Floor{*best};
}

}  // namespace rvt::bench

#include <term.h>  // last: it defines a macro for every capability name

namespace rvt::bench {
namespace {

// tiparm returns a buffer that belongs to the library and may be overwritten by its next call, so
// the result is copied into a string at once. A failed expansion gives an empty string, which
// nonEmpty() and the erase step take as a missing capability.
std::string byLibrary(const std::string& capability, int p1) {
    if (capability.empty()) return {};
    const char* expanded = tiparm(capability.c_str(), p1);
    return expanded ? expand(std::string(expanded)) : std::string();
}

std::string byLibrary(const std::string& capability, int p1, int p2) {
    if (capability.empty()) return {};
    const char* expanded = tiparm(capability.c_str(), p1, p2);
    return expanded ? expand(std::string(expanded)) : std::string();
}

}  // namespace
}  // namespace rvt::bench
