// Turns the console's cells into the bytes that make a terminal show them,
// with the sequences its description gives. No I/O: a renderer keeps a
// model of what the terminal shows and returns only what must change.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal_description.h"
#include "terminal_sequences.h"

namespace rvt {

// One cell of the PC screen: a code page 437 glyph in a text attribute.
struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

Cell cellOf(const ConsoleState& state, std::size_t index);

// How one attribute is shown: the terminal's graphic rendition.
struct Pen {
    TerminalColour foreground;
    TerminalColour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const Pen&) const = default;
};

// A pen in one word, so that two pens, or what blanks in two pens show,
// are compared in one step: each colour as its kind and a value of 24 bits
// (a colour number, or red, green and blue), then the four attributes.
class PenKey {
public:
    constexpr PenKey() = default;  // the terminal's own colours, no attribute
    static PenKey of(const Pen& pen);
    // What the terminal is in is not known: unlike every pen.
    static constexpr PenKey unknown() { return PenKey(~std::uint64_t{0}); }
    bool known() const { return *this != unknown(); }

    TerminalColour foreground() const { return colourAt(kForegroundAt); }
    TerminalColour background() const { return colourAt(kBackgroundAt); }
    bool defaultColours() const { return (bits_ & kColourKinds) == 0; }
    bool bold() const { return (bits_ & kBold) != 0; }
    bool blink() const { return (bits_ & kBlink) != 0; }
    bool reverse() const { return (bits_ & kReverse) != 0; }
    bool underline() const { return (bits_ & kUnderline) != 0; }
    // The pen with reverse video the other way round.
    PenKey reversed() const { return PenKey(bits_ ^ kReverse); }
    // Whether going to `to` loses an attribute or a colour (back to the
    // terminal's own): only turning all attributes off does that.
    bool losesAnyIn(PenKey to) const {
        const std::uint64_t lost = bits_ & ~to.bits_;
        return (lost & kAttributes) != 0 || ((bits_ & kForegroundKind) != 0 && (to.bits_ & kForegroundKind) == 0) ||
               ((bits_ & kBackgroundKind) != 0 && (to.bits_ & kBackgroundKind) == 0);
    }
    // What a blank in the pen shows (see blanksLookAlike): the same for two
    // pens exactly where their blanks look alike.
    std::uint64_t blankLook() const {
        return (bits_ & (kReverse | kUnderline)) != 0 ? bits_ | kWholePen : bits_ & kBackgroundBits;
    }
    bool operator==(const PenKey&) const = default;
    // A few bits that tell most pens apart, for a small table.
    std::size_t hash() const { return static_cast<std::size_t>(bits_ ^ (bits_ >> kColourBits) ^ (bits_ >> kAttributesAt)); }

private:
    explicit constexpr PenKey(std::uint64_t bits) : bits_(bits) {}
    static constexpr int kValueBits = 24;
    static constexpr int kColourBits = kValueBits + 2;
    static constexpr int kForegroundAt = 0;
    static constexpr int kBackgroundAt = kColourBits;
    static constexpr std::uint64_t kValueMask = (std::uint64_t{1} << kValueBits) - 1;
    static constexpr std::uint64_t kForegroundKind = std::uint64_t{3} << (kForegroundAt + kValueBits);
    static constexpr std::uint64_t kBackgroundKind = std::uint64_t{3} << (kBackgroundAt + kValueBits);
    static constexpr std::uint64_t kColourKinds = kForegroundKind | kBackgroundKind;
    static constexpr std::uint64_t kBackgroundBits = ((std::uint64_t{1} << kColourBits) - 1) << kBackgroundAt;
    static constexpr int kAttributesAt = 2 * kColourBits;
    static constexpr std::uint64_t kBold = std::uint64_t{1} << kAttributesAt;
    static constexpr std::uint64_t kBlink = kBold << 1;
    static constexpr std::uint64_t kReverse = kBold << 2;
    static constexpr std::uint64_t kUnderline = kBold << 3;
    static constexpr std::uint64_t kAttributes = kBold | kBlink | kReverse | kUnderline;
    // Marks a blank that shows its whole pen, apart from one that shows
    // only its background.
    static constexpr std::uint64_t kWholePen = std::uint64_t{1} << 63;
    TerminalColour colourAt(int at) const {
        return {static_cast<TerminalColour::Kind>(bits_ >> (at + kValueBits) & 3),
                static_cast<std::uint32_t>(bits_ >> at & kValueMask)};
    }
    std::uint64_t bits_ = 0;
};

// How many of the PC colours the terminal can show.
enum class ColourDepth {
    None,     // no colours: the monochrome look from attributes alone
    Eight,    // eight colours: a bright foreground is bold with the base colour
    Sixteen,  // the sixteen PC colours
    Rgb,      // the exact palette
};

ColourDepth colourDepthOf(const TerminalDescription& terminal, ColourMode mode);

// The pen that shows a PC attribute on the terminal.
Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal);

// Whether a blank looks the same in both pens. A blank shows its background
// (its foreground where the pen reverses them), and an underline in the
// foreground's colour; its foreground, boldness and blinking show nothing
// else.
bool blanksLookAlike(const Pen& a, const Pen& b);

// One select-graphic-rendition sequence for a foreground and a background,
// where each of the two is one (ESC [ numbers m): "ESC [ 3 1 m" and
// "ESC [ 4 4 m" make "ESC [ 3 1 ; 4 4 m". Nothing for any other sequences.
std::optional<std::string> mergedRendition(const std::string& foreground, const std::string& background);

// What a renderer of the screen offers the terminal device.
class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    // The bytes that bring the terminal from what it shows to the state.
    virtual std::string render(const ConsoleState& state) = 0;
    // What a window larger than the screen shows beyond the screen's cells
    // once the terminal's content is no longer known.
    enum class Beyond {
        AsItWas,  // the shell's, as at the start (a resume, a write cut short)
        // Unknown: the window changed size, and what was drawn for the size
        // before may have run on past the screen's edge.
        Unknown,
    };
    // The terminal's content is no longer known (resize, resume): the next
    // render repaints every cell of the 25 x 80 area, clearing the whole
    // window first where what lies beyond it is unknown.
    virtual void invalidate(Beyond beyond) = 0;
    // The terminal already shows the state (another console left it so, or
    // it has been cleared): only what differs from it is drawn next.
    virtual void adopt(const ConsoleState& state) = 0;
    // The window is `columns` wide (none: its size is not known). Only where
    // its rows are the screen's 80 columns does writing a row's last column
    // go on at the start of the next row by the terminal's own wrap.
    virtual void followWindowWidth(std::optional<int> columns) = 0;
    // Bytes that hand the terminal back: attributes off, the cursor at the
    // console's cursor (shown, when asked), automatic margins on again.
    virtual std::string leaveSequence(const ConsoleState& state, bool showCursor) = 0;
    // Bytes that hand the terminal back whatever it shows (after a crash).
    virtual std::string restoreSequence() const = 0;
    // Bytes that show a one-line notice in place of the screen, on a
    // terminal of the given width; the next render repaints everything.
    virtual std::string notice(const std::string& text, int width) = 0;

protected:
    ScreenRenderer() = default;
    ScreenRenderer(const ScreenRenderer&) = default;
    ScreenRenderer& operator=(const ScreenRenderer&) = default;
};

// The screen on a terminal that addresses its cursor.
class Renderer final : public ScreenRenderer {
public:
    Renderer(const TerminalDescription& terminal, ColourMode mode,
             const LocaleCharacters& characters = LocaleCharacters{});

    std::string render(const ConsoleState& state) override;
    void invalidate(Beyond beyond) override;
    void adopt(const ConsoleState& state) override;
    void followWindowWidth(std::optional<int> columns) override;
    std::string leaveSequence(const ConsoleState& state, bool showCursor) override;
    std::string restoreSequence() const override;
    std::string notice(const std::string& text, int width) override;

    ColourDepth depth() const { return profile_.depth; }

private:
    // How a glyph goes out: its bytes, at most a few (UTF-8 takes up to
    // three for code page 437, a narrow locale's multibyte set up to four).
    struct Glyph {
        static constexpr std::size_t kMostBytes = 6;
        std::array<char, kMostBytes> bytes{};
        std::uint8_t size = 0;  // 0: not made yet; every glyph has a byte
        bool lineDrawing : 1 = false;  // a character of the line-drawing set
        // A blank in reverse video, which shows as the full block where no
        // character of the terminal does.
        bool reversed : 1 = false;
        bool space : 1 = false;  // the bytes are one blank: the same in either character set
        bool blank : 1 = false;  // a space not reversed: it shows only its pen's blank look
        std::string_view text() const { return {bytes.data(), size}; }
    };
    struct Position {
        int row;
        int column;
        bool operator==(const Position&) const = default;
    };
    // A run of changed cells in one row that look alike: it goes out in one
    // piece, written, repeated or erased. Or text: changed cells each of
    // which looks unlike the next, each a run of its own, kept together so
    // that a row of text is gone through in one loop.
    struct Run {
        std::uint8_t row;
        std::uint8_t column;
        std::uint8_t length;
        Cell cell;     // the first cell; the others look alike (not in text)
        bool uniform;  // every cell of the run is that very cell
        bool text;
    };
    // The runs of a render, in the room for as many as it has changed
    // cells: taken at once, and touched only as far as the runs fill it.
    class Runs {
    public:
        explicit Runs(std::size_t most) : runs_(std::make_unique_for_overwrite<Run[]>(most)) {}
        void push(const Run& run) { runs_[size_++] = run; }
        const Run* begin() const { return runs_.get(); }
        const Run* end() const { return runs_.get() + size_; }

    private:
        std::unique_ptr<Run[]> runs_;
        std::size_t size_ = 0;
    };

    // The steps of a render: the cells that differ from what the terminal
    // shows, in runs; whether clearing the screen first costs fewer bytes;
    // each run written, repeated or erased; the last cell, where writing it
    // would scroll; the cursor and its visibility.
    CellSet changedCells(const ConsoleState& state) const;
    // `changed`: how many cells `send` holds.
    Runs runsOf(const ConsoleState& state, const CellSet& send, std::size_t changed) const;
    void paintWithOrWithoutClear(std::string& out, const ConsoleState& state, const CellSet& send, std::size_t changed);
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
    // Calls `each` with every run in turn, a run of text as the runs of
    // one cell it holds, until `each` returns false.
    template <class Each>
    void forEachRun(const ConsoleState& state, const Runs& runs, Each each) const;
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
    // A blank shows only what blanksLookAlike compares: two cells look alike
    // where they are blanks that look alike or are the same cell.
    // A glyph shown as a reversed blank shows its foreground: no blank.
    bool isBlank(Cell cell) const { return profile_.glyph(cell.glyph).blank; }
    bool looksAlike(Cell a, Cell b) const {
        return a == b || (isBlank(a) && isBlank(b) && profile_.pen(a.attribute).blankLook() == profile_.pen(b.attribute).blankLook());
    }
    // The pen a run is written in: a blank keeps the pen in force where it
    // looks the same there.
    PenKey penForRun(Cell cell, PenKey inForce) const {
        const PenKey own = penOf(cell);
        if (inForce.known() && isBlank(cell) && inForce.blankLook() == own.blankLook()) return inForce;
        return own;
    }
    void paintLastCell(std::string& out, const ConsoleState& state);
    void placeCursor(std::string& out, const ConsoleState& state);

    using Counted = TerminalSequences::Counted;
    // Counts run from 0 to a row's width; positions are the screen's cells.
    static constexpr int kCounts = TerminalSequences::kCounts;

    // Cursor path: the cheapest way the terminal has from where the cursor
    // stands to the position. Every way is weighed by its length; the bytes
    // are made only for the way taken.
    void moveTo(std::string& out, int row, int column);
    // One leg of a path: a capability without parameters sent `times` times
    // in a row, a counted capability, or the glyphs that cells `from` to
    // `to` - 1 of `row` show, written again; or none shorter than a limit.
    struct Way {
        enum class Kind : std::uint8_t { None, Nothing, Repeated, Counted, WrittenAgain };
        Kind kind = Kind::Nothing;
        Counted counted = Counted::Kinds;  // Counted, by `times`; Repeated: the direction of its step
        std::uint8_t times = 0;
        std::uint8_t row = 0, from = 0, to = 0;  // WrittenAgain
        std::size_t size = 0;
        explicit operator bool() const { return kind != Kind::None; }
    };
    static Way noWay() { return Way{Way::Kind::None}; }
    // A path: a first step without parameters (the carriage return, home,
    // or none), then the way down or up and the way along the row; or the
    // cursor address where no path is shorter.
    struct Path {
        const std::string* first = nullptr;
        Way vertical, horizontal;
        bool address = false;
        Position to{1, 1};
        std::size_t size = 0;
    };
    Path cursorPath(Position to);
    void append(std::string& out, const Path& path);
    // The ways of one leg, each considered only where it is shorter than the
    // best one found so far (`limit` bytes).
    // The shortest way along a row or a column (`address`: RowAddress or
    // ColumnAddress) by the address, the counted move or the one-step move,
    // shorter than `limit`.
    Way lineWay(Counted address, int from, int to, std::size_t limit);
    Way verticalWay(int from, int to, std::size_t limit);
    Way horizontalWay(int row, int from, int to, std::size_t limit);
    // The one-step move in a direction (Down, Up, Right, Left).
    const std::string& stepOf(Counted direction) const;
    void append(std::string& out, const Way& way);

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
    bool lastCellScrolls() const;
    // The terminal inserts characters (smir/rmir, ich or ich1).
    bool canInsert() const;
    // The pen a cell is drawn in: its attribute's, reversed for a glyph
    // drawn in reverse video.
    PenKey penOf(Cell cell) const {
        const PenKey pen = profile_.pen(cell.attribute);
        return profile_.glyph(cell.glyph).reversed ? pen.reversed() : pen;
    }
    void record(int row, int column, Cell cell, int length);

    // What of a pen the terminal can show, read from its description once.
    struct PenAbilities {
        ColourDepth depth = ColourDepth::None;
        bool bold = false, blink = false, reverse = false, underline = false;  // has it and can turn it off
        int noColourVideo = 0;
    };
    static PenAbilities penAbilitiesOf(const TerminalDescription& terminal, ColourMode mode);
    static Pen penIn(std::uint8_t attribute, ColourMode mode, const PenAbilities& abilities);
    friend Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal);

    // What the terminal is, apart from what it shows: its sequences, the
    // glyph and pen tables. Made once, and never changed: only the
    // sequences' expansions grow, and a glyph or pen is made the first time
    // it is asked for (a screen uses few of the 256 of each), as it would
    // have been made at the start.
    class Profile {
    public:
        Profile(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters);
        // A copy would not have the room reserved (see the tables below).
        Profile(const Profile&) = delete;
        Profile& operator=(const Profile&) = delete;
        TerminalSequences sequences;
        ColourDepth depth = ColourDepth::None;
        bool usesLineDrawing = false;
        const Glyph& glyph(std::uint8_t code) const {
            const Glyph& made = glyphs_[code];
            return made.size != 0 ? made : newGlyph(code);
        }
        PenKey pen(std::uint8_t attribute) const {
            const PenKey made = pens_[attribute];
            return made.known() ? made : newPen(attribute);
        }

    private:
        // The glyph or pen made and kept, the first time it is asked for:
        // out of the way of the look-ups, which are most of the steps.
        [[gnu::cold]] const Glyph& newGlyph(std::uint8_t code) const;
        [[gnu::cold]] PenKey newPen(std::uint8_t attribute) const;
        // Whether the locale's character set shows the glyph, and its bytes.
        bool inTheLocale(std::uint8_t code) const;
        Glyph make(std::uint8_t code) const;

        ColourMode mode_;
        PenAbilities abilities_;
        bool reverseShows_ = false;  // reverse video shown in the colours in force, and turned off
        bool utf8_ = true;
        std::bitset<256> wide_;
        // Outside UTF-8, the glyphs whose bytes the locale's character set
        // has (their glyphs are made at the start, from the locale's bytes).
        std::bitset<256> narrow_;
        std::array<char, 128> lineDrawingCharacters_{};  // by VT100 key; 0: none that is ASCII
        // Each glyph and pen by its code or attribute, made the first time
        // it is asked for; one not made yet has no bytes, or no pen known.
        mutable std::array<Glyph, 256> glyphs_{};
        mutable std::array<PenKey, 256> pens_;
    };
    template <class Field>
    const Field& terminal(Field TerminalDescription::*capability) const {
        return profile_.sequences[capability];
    }

    // What the terminal shows, as far as the renderer knows: its cells, and
    // the state it is in. A render that tries two ways starts both from the
    // same model; the cells are copied only where the second way is tried.
    struct ShownCells {
        std::array<Cell, kCellCount> shown{};
        CellSet known;
    };
    struct Model {
        bool repaintAll = false;
        // The window's cells beyond the screen are unknown: the repaint
        // clears the whole window first.
        bool beyondUnknown = false;
        bool started = false;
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

    Profile profile_;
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
};

// The screen on a terminal that cannot address its cursor, or on output
// that is no terminal (a file, a pipe): no control sequence at all; each
// screen that differs from the last one shown is written as 25 plain lines,
// trailing blanks dropped.
class PlainRenderer final : public ScreenRenderer {
public:
    explicit PlainRenderer(const LocaleCharacters& characters = LocaleCharacters{});

    std::string render(const ConsoleState& state) override;
    void invalidate(Beyond) override { shown_.clear(); }
    void adopt(const ConsoleState& state) override { shown_ = lines(state); }
    void followWindowWidth(std::optional<int>) override {}
    std::string leaveSequence(const ConsoleState&, bool) override { return {}; }
    std::string restoreSequence() const override { return {}; }
    std::string notice(const std::string& text, int width) override;

private:
    std::string lines(const ConsoleState& state) const;

    std::array<std::string, 256> glyphs_;
    std::string shown_;
};

}  // namespace rvt
