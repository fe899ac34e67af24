// The painter: turns the runs of a screen update (screen_diff.h) into the
// bytes that make the terminal show them, with the terminal profile's
// glyphs, pens and sequences and the cursor planner's moves, and keeps the
// model of what the terminal then shows: its cells, its pen, its character
// set, where its cursor stands. A whole screen is painted twice, with and
// without clearing it first, and the shorter is taken. No I/O: nothing
// thrown but the allocator's bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "console/console.h"
#include "cursor_planner.h"
#include "screen_diff.h"
#include "terminal_profile.h"

namespace rvt {

// One select-graphic-rendition sequence for a foreground and a background,
// where each of the two is one (ESC [ numbers m): "ESC [ 3 1 m" and
// "ESC [ 4 4 m" make "ESC [ 3 1 ; 4 4 m". Nothing for any other sequences.
std::optional<std::string> mergedRendition(const std::string& foreground, const std::string& background);

// What a window larger than the screen shows beyond the screen's cells.
enum class BeyondTheScreen : std::uint8_t {
    AsItWas,  // the shell's, as at the start (a resume, a write cut short)
    // Unknown: the window changed size, and what was drawn for the size
    // before may have run on past the screen's edge.
    Unknown,
};

// Whether the cursor is to be shown when the terminal is handed back.
enum class ShowTheCursor : bool { AsItIs, Always };

class Painter final {
public:
    // The profile outlives the painter; its sequences' lengths grow as
    // the painter weighs them.
    explicit Painter(TerminalProfile& profile);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // What the terminal is known to show.
    const ShownCells& shown() const { return cells_; }

    // Paints the changed cells (`changed` of them, in `send`) of the state.
    // Where every cell is sent, the screen is painted both with and
    // without clearing it first, and the shorter bytes are taken; where
    // what lies beyond the screen is unknown, a repaint of every cell
    // clears the whole window first.
    void paintChanges(std::string& out, const ConsoleState& state, const CellSet& send, std::size_t changed,
                      BeyondTheScreen beyond);
    // The cursor to the state's cursor, shown or hidden as it has it.
    void placeCursor(std::string& out, const ConsoleState& state);

    // The terminal's content, cursor, pen and character set are no longer
    // known (a resize, a resume).
    void forgetTheTerminal();
    // The terminal restored the cursor it saved, and with it the rendition
    // and character set it was saved with: none of the three is known.
    void cursorRestored();
    // The terminal already shows the state.
    void adopt(const ConsoleState& state);
    // The window is `columns` wide (none: not known). Only where its rows
    // are the screen's 80 columns does writing a row's last column go on at
    // the start of the next row by the terminal's own wrap.
    void followWindowWidth(std::optional<int> columns);
    // Hands the terminal back: attributes off, the normal character set,
    // the cursor at the state's cursor (shown, where asked), automatic
    // margins on again where the entry has them.
    void leave(std::string& out, const ConsoleState& state, ShowTheCursor show);
    // A one-line notice on the cleared window, of the given width, short
    // of its last column; the cursor's place after it is not known.
    void notice(std::string& out, const std::string& text, int width);

private:
    using Entry = TerminalDescription;
    template <class Field>
    const Field& entry(Field Entry::*capability) const {
        return profile_[capability];
    }

    // The steps of a paint: whether clearing the screen first costs fewer
    // bytes (paintChanges); each run written, repeated or erased; the last
    // cell, where writing it would scroll.
    // The fewest bytes that painting every run without the clear can send
    // from the model as it stands: each run's pen, and its cells written or
    // erased, whichever is shorter; the moves and the character set count
    // as nothing, and so does the run of the last cell. 0 where a move may
    // turn the attributes off (no msgr), which the pens cannot follow.
    std::size_t leastBytesWithoutClear(const ConsoleState& state, const Runs& runs);
    std::uint8_t mostCommonBlank(const ConsoleState& state, const Runs& runs) const;
    std::string clearScreenIn(const ConsoleState& state, std::uint8_t attribute, const Runs& runs);
    // The whole window cleared with the attributes off: no cell known.
    void clearTheWindow(std::string& out);
    // Appends to `out`; stops once more than `enough` bytes are out: a way
    // that long has lost. The runs that look like `cleared` (a blank the
    // screen was cleared in) are left out, where there is one.
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    void paint(std::string& out, const ConsoleState& state, const Runs& runs, std::size_t enough = kNoLimit,
               std::optional<Cell> cleared = std::nullopt);
    void paintRun(std::string& out, int row, int column, Cell cell, int length);
    // A run that is no text, as paint takes it; a run of text (see Run),
    // each cell as a run of its own.
    void paintOne(std::string& out, const ConsoleState& state, const Run& run);
    void paintText(std::string& out, const ConsoleState& state, const Run& run, std::optional<Cell> cleared);
    // The ways a run's cells can go out in its pen, with their bytes: the
    // glyphs written (repeated where that is shorter, the row's last two
    // columns written out while the margins are on), and the shorter erase
    // where erasing shows the pen. The move there and the pen are apart.
    struct GlyphRun;
    struct RunWays;
    RunWays runWays(int column, Cell cell, int length, PenKey pen);
    // Whether the run, of that glyph, is one that paintRun would only write out.
    bool goesOnAsItIs(const Run& run, const Glyph& glyph) const;
    // The pen a run is written in: a blank keeps the pen in force where it
    // looks the same there.
    PenKey penForRun(Cell cell, PenKey inForce) const {
        const PenKey own = profile_.penOf(cell);
        if (inForce.known() && profile_.isBlank(cell) && inForce.blankLook() == own.blankLook()) return inForce;
        return own;
    }
    void paintLastCell(std::string& out, const ConsoleState& state);

    // The cursor to the position, by the planner's cheapest path.
    void moveTo(std::string& out, int row, int column);
    // The cells the cursor can pass over by writing them again: those
    // known to show, in the pen and character set in force, what they show.
    class CellsShownInForce final : public CellsToWriteAgain {
    public:
        explicit CellsShownInForce(const Painter& painter) : painter_(painter) {}
        std::optional<std::size_t> length(int row, int from, int to, std::size_t limit) const override;
        void append(std::string& out, int row, int from, int to) const override;

    private:
        const Painter& painter_;
    };

    // Colours and attributes.
    void setPen(std::string& out, PenKey pen);
    // Whether going from one pen to another turns all attributes off first
    // (sgr0): an attribute or a colour goes, or no pen is known.
    static bool turnsOff(PenKey from, PenKey to) { return !from.known() || from.losesAnyIn(to); }
    // The attributes and colours that take the terminal from one pen to
    // another without turning any off, appended to bytes or counted.
    template <class Bytes>
    void appendRendition(Bytes& out, PenKey from, PenKey pen);
    // How many bytes setPen sends to go from one pen to another.
    std::size_t penChangeSize(PenKey from, PenKey pen);
    void attributesOff(std::string& out);
    void setLineDrawing(std::string& out, bool on);
    // How a run of a glyph goes out: written out, or repeated by the
    // entry's rep (the glyph then the rest, or rep for the one byte).
    struct GlyphRun {
        enum class Kind : std::uint8_t { WrittenOut, GlyphAndRest, RepeatedByte };
        Kind kind = Kind::WrittenOut;
        int count = 0;
        std::size_t size = 0;
    };
    GlyphRun glyphRun(const Glyph& glyph, int count);
    struct RunWays {
        GlyphRun repeated, tail;
        std::size_t written = 0;  // the bytes of the two
        enum class Erase : std::uint8_t { None, ToLineEnd, Characters } erase = Erase::None;
        std::size_t eraseSize = 0;
    };
    void append(std::string& out, const Glyph& glyph, const GlyphRun& run);
    void writeGlyph(std::string& out, const Glyph& glyph, int count);

    // Erasing keeps the cell's colours only where the terminal erases with
    // the current background, or where the pen has the default colours.
    bool erasingShows(PenKey pen) const {
        return !(pen.reverse() || pen.underline() || pen.blink()) && (backColourErase_ || pen.defaultColours());
    }
    // Writing the last cell scrolls while the margins are on. They stay as
    // the entry has them (am) until the last cell is to be written, and are
    // switched off (rmam) only then, where the entry can.
    bool lastCellScrolls() const { return model_.marginsOn; }
    // The terminal inserts characters (smir/rmir, ich or ich1).
    bool canInsert() const;

    // The state the terminal is in, as far as the painter knows. A paint
    // that tries two ways starts both from the same model; the cells are
    // copied only where the second way is tried.
    struct Model {
        PenKey pen = PenKey::unknown();
        std::optional<bool> lineDrawing;
        std::optional<Position> cursor;  // where the terminal cursor stands
        // Where the next glyph written lands by the terminal's own wrap,
        // after glyphs were written into a row's last column with automatic
        // margins on (whether the cursor then waits in that column, as with
        // xenl, or has gone on): only a glyph may go out from there, no move.
        std::optional<Position> wrapsTo;
        std::optional<bool> cursorVisible;
        bool marginsOn = false;  // automatic margins in force: writing a row's last column wraps
    };

    TerminalProfile& profile_;
    CursorPlanner planner_;
    // Whether a row's end is the window's, so that the terminal's own wrap
    // there goes on at the start of the next row: as on a window of 80
    // columns until the device says otherwise.
    bool rowsEndAtTheWindowsEdge_ = true;
    // Read from the entry once: what the hot steps ask for every run.
    bool backColourErase_ = false;
    // The length of an erase of one character, against a blank's one byte
    // (longer than any where the entry has none).
    static constexpr std::size_t kNoErase = std::numeric_limits<std::size_t>::max();
    std::size_t eraseOneLength_ = kNoErase;
    // The renditions last sent from one pen to another (size 0: none), by
    // a few bits of the two (see setPen).
    struct Rendition {
        PenKey from, to;
        std::uint8_t size = 0;
        std::array<char, 39> bytes;
    };
    std::array<Rendition, 8> renditions_{};
    ShownCells cells_;
    Model model_;
    const CellsShownInForce shownInForce_{*this};
};

}  // namespace rvt
