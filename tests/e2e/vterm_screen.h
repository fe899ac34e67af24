// A terminal emulator's view of bytes a program wrote: cells with their
// glyph, colours and attributes, and the cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace rvt::test {

struct Colour {
    bool indexed = true;  // an ANSI colour index; otherwise 24-bit
    bool isDefault = false;
    int index = 0;
    std::uint32_t rgb = 0;
    bool operator==(const Colour&) const = default;
};

struct ShownCell {
    char32_t glyph = ' ';
    Colour foreground;
    Colour background;
    bool blink = false;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
};

// The cell as a person sees it: reverse video swaps the colours, and bold
// shows one of the eight base colours bright, as terminals show bold text
// (the bright colours of a terminal that has only eight).
ShownCell asSeen(ShownCell cell);

// How a terminal shows the PC's attributes: in the sixteen PC colours; with
// eight colours (a bright foreground as bold with the base colour); or,
// without colours, in the monochrome look (the default colours, reverse for
// a light background, bold for high intensity, underline, blink).
enum class Look { Colours, EightColours, Monochrome };

class VtermScreen {
public:
    VtermScreen(int rows, int columns);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    // The window made `rows` x `columns`, as a terminal emulator's window is
    // resized: the cells it keeps stay, new ones are blank.
    void resize(int rows, int columns);
    // The colours the terminal shows where it is told none (its theme),
    // as 24-bit values.
    void setDefaultColours(std::uint32_t foreground, std::uint32_t background);
    // The 24-bit colour a cell's colour shows as on this terminal.
    std::uint32_t shownColour(const Colour& colour, bool foreground) const;
    // Rows and columns from 1.
    ShownCell cell(int row, int column) const;
    std::string rowText(int row, int fromColumn = 1, int toColumn = 0) const;  // UTF-8
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Whether the cell shows this PC glyph in this PC text attribute.
    bool shows(int row, int column, char32_t glyph, std::uint8_t attribute, Look look = Look::Colours) const;
    // Whether the cell shows this glyph in the terminal's default colours.
    bool showsTerminalsOwn(int row, int column, char32_t glyph) const;
    // The same as a person sees them (asSeen), where a blank shows nothing
    // but its background.
    bool looksLike(int row, int column, char32_t glyph, std::uint8_t attribute) const;
    bool looksLikeTerminalsOwn(int row, int column, char32_t glyph) const;
    // Whether a colour as shown is the PC colour to a person's eye.
    bool looksLikePcColour(const Colour& shown, int pcColour) const;

    // Called by the emulator.
    void cursorMoved(int row, int column) { cursorRow_ = row, cursorColumn_ = column; }
    void cursorShown(bool visible) { cursorVisible_ = visible; }

private:

    VTerm* vt_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool cursorVisible_ = true;
};

}  // namespace rvt::test
