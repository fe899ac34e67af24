// Turns the console's cells into the bytes that make a terminal show them,
// with the sequences its description gives. No I/O: a renderer keeps a
// model of what the terminal shows and returns only what must change.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "console.h"
#include "terminal_description.h"

namespace rvt {

// The display the PC has, as far as the terminal is concerned.
enum class ColourMode {
    Ansi16,      // the sixteen PC colours on the terminal's colours
    TrueColour,  // the exact PC palette in 24-bit colour where the terminal has colours
    Monochrome,  // as a monochrome display shows attributes
};

// One cell of the PC screen: a code page 437 glyph in a text attribute.
struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

Cell cellOf(const ConsoleState& state, std::size_t index);

// A colour as the terminal is told it.
struct TerminalColour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0;  // the colour number (setaf), or red, green, blue
    bool operator==(const TerminalColour&) const = default;
};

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

// What a renderer of the screen offers the terminal device.
class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    // The bytes that bring the terminal from what it shows to the state.
    virtual std::string render(const ConsoleState& state) = 0;
    // The terminal's content is no longer known (resize, resume): the next
    // render repaints every cell of the 25 x 80 area.
    virtual void invalidate() = 0;
    // The terminal already shows the state (another console left it so).
    virtual void adopt(const ConsoleState& state) = 0;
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
    void invalidate() override;
    void adopt(const ConsoleState& state) override;
    std::string leaveSequence(const ConsoleState& state, bool showCursor) override;
    std::string restoreSequence() const override;
    std::string notice(const std::string& text, int width) override;

    ColourDepth depth() const { return depth_; }

private:
    using CellSet = std::bitset<kCellCount>;
    struct Glyph {
        std::string bytes;
        bool lineDrawing = false;  // a character of the line-drawing set
        // A blank in reverse video, which shows as the full block where no
        // character of the terminal does.
        bool reversed = false;
    };
    struct Position {
        int row;
        int column;
        bool operator==(const Position&) const = default;
    };

    // The steps of a render: the cells that differ from what the terminal
    // shows; whether clearing the screen first costs fewer bytes; the runs
    // of changed cells, each written, repeated or erased; the last cell,
    // where writing it would scroll; the cursor and its visibility.
    CellSet changedCells(const ConsoleState& state) const;
    std::string paintWithOrWithoutClear(const ConsoleState& state, CellSet send);
    std::string clearScreenIn(std::uint8_t attribute, const ConsoleState& state, CellSet& send);
    std::string paint(const ConsoleState& state, CellSet send);
    void paintRun(std::string& out, int row, int column, Cell cell, int length);
    void paintLastCell(std::string& out, const ConsoleState& state);
    void placeCursor(std::string& out, const ConsoleState& state);

    // Cursor path: the cheapest way the terminal has from where the cursor
    // stands to the position.
    void moveTo(std::string& out, int row, int column);
    std::string cursorPath(Position to) const;
    std::optional<std::string> verticalPath(int from, int to, std::size_t limit) const;
    std::optional<std::string> horizontalPath(int row, int from, int to, std::size_t limit) const;

    // The capabilities with positions or counts, each expansion made once
    // (and shared by the copies a render tries).
    enum class Counted { ColumnAddress, RowAddress, Right, Left, Down, Up, EraseCharacters, Kinds };
    struct Expansions {
        std::unordered_map<std::size_t, std::string> cursorAddress;  // by cell
        std::unordered_map<int, std::string> counted;                // by kind and count
        std::unordered_map<std::uint64_t, std::string> colours;      // by direction, kind and value
        std::unordered_map<int, std::string> repeats;                // by character and count
    };
    const std::string& addressed(Position to) const;
    const std::string& counted(Counted kind, int count) const;

    // Colours and attributes.
    void setPen(std::string& out, const Pen& pen);
    const std::string& colourSequence(const TerminalColour& colour, bool foreground) const;
    void attributesOff(std::string& out);
    void setLineDrawing(std::string& out, bool on);
    std::string glyphRun(const Glyph& glyph, int count) const;
    void writeGlyph(std::string& out, const Glyph& glyph, int count);

    // Erasing keeps the cell's colours only where the terminal erases with
    // the current background, or where the pen has the default colours.
    bool erasingShows(const Pen& pen) const;
    // Writing the last cell scrolls where the margins wrap and cannot be
    // switched off.
    bool lastCellScrolls() const;
    // The terminal inserts characters (smir/rmir, ich or ich1).
    bool canInsert() const;
    // The pen a cell is drawn in: its attribute's, reversed for a glyph
    // drawn in reverse video.
    const Pen& penOf(Cell cell) const;
    void record(int row, int column, Cell cell, int length);

    TerminalDescription terminal_;
    ColourDepth depth_;
    std::array<Glyph, 256> glyphs_;
    std::array<Pen, 256> pens_;
    std::array<Pen, 256> reversedPens_;  // pens_ with reverse video the other way round
    bool usesLineDrawing_ = false;
    std::shared_ptr<Expansions> expansions_;

    std::array<Cell, kCellCount> shown_{};
    CellSet known_;
    bool repaintAll_ = false;
    bool started_ = false;
    std::optional<Pen> pen_;
    std::optional<bool> lineDrawing_;
    std::optional<Position> cursor_;  // where the terminal cursor stands
    std::optional<bool> cursorVisible_;
};

// The screen on a terminal that cannot address its cursor, or on output
// that is no terminal (a file, a pipe): no control sequence at all; each
// screen that differs from the last one shown is written as 25 plain lines,
// trailing blanks dropped.
class PlainRenderer final : public ScreenRenderer {
public:
    explicit PlainRenderer(const LocaleCharacters& characters = LocaleCharacters{});

    std::string render(const ConsoleState& state) override;
    void invalidate() override { shown_.clear(); }
    void adopt(const ConsoleState& state) override { shown_ = lines(state); }
    std::string leaveSequence(const ConsoleState&, bool) override { return {}; }
    std::string restoreSequence() const override { return {}; }
    std::string notice(const std::string& text, int width) override;

private:
    std::string lines(const ConsoleState& state) const;

    std::array<std::string, 256> glyphs_;
    std::string shown_;
};

}  // namespace rvt
