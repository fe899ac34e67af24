// A terminal as its terminfo entry describes it: the capabilities that the
// renderer uses, as plain data. A description comes from the compiled
// terminfo entry (console/terminfo.h) or is built by hand (the built-in ANSI
// terminal, tests). An empty string is a capability the terminal lacks.
// Each member's terminfo name is in the capability table below; what the
// renderer sends is made from a description (terminal_sequences.h).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvt {

struct TerminalDescription {
    std::string name;

    // Flags and numbers.
    bool automaticMargins = false;  // writing the last column moves the cursor on
    bool backColourErase = false;   // erased cells take the current background colour
    bool xtermLike = false;         // the terminal follows xterm's extensions
    bool directColour = false;      // RGB, or a colour count of 2^24: setaf takes 24-bit values
    bool movesInAttributes = true;  // the cursor may move with attributes set
    int colours = 0;                // 0 where the entry gives none
    int noColourVideo = 0;          // attributes that cannot go with colours

    // Cursor movement; parameterised forms take counts or positions.
    std::string cursorAddress;
    std::string columnAddress;
    std::string rowAddress;
    std::string cursorHome;
    std::string carriageReturn;
    std::string cursorRight;
    std::string parmRight;
    std::string cursorLeft;
    std::string parmLeft;
    std::string cursorDown;
    std::string parmDown;
    std::string cursorUp;
    std::string parmUp;
    std::string saveCursor;
    std::string restoreCursor;
    std::string hideCursor;
    std::string showCursor;

    // Automatic margins switched off and on.
    std::string marginsOff;
    std::string marginsOn;

    // Graphic rendition.
    std::string setForeground;
    std::string setBackground;
    std::string setRgbForeground;  // 24-bit foreground: red, green, blue
    std::string setRgbBackground;  // 24-bit background
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string underline;
    std::string attributesOff;

    // Erasing, repeating and inserting.
    std::string eraseCharacters;
    std::string clearToLineEnd;
    std::string clearToScreenEnd;
    std::string clearScreen;
    std::string repeatCharacter;
    std::string insertCharacter;
    std::string parmInsert;
    std::string enterInsert;
    std::string exitInsert;

    // The line-drawing set.
    std::string lineDrawingPairs;  // pairs of the VT100 key and the terminal's character
    std::string enterLineDrawing;
    std::string exitLineDrawing;
    std::string enableLineDrawing;

    std::string bellSignal;

    bool addressesCursor() const { return !cursorAddress.empty(); }
    bool hasColours() const { return colours >= 8 && !setForeground.empty() && !setBackground.empty(); }
    // The terminal's character for a VT100 line-drawing key ('q' the
    // horizontal line, 'x' the vertical one...), where its entry has one.
    std::optional<char> lineDrawingCharacter(char key) const;
};

// The capabilities a description holds, each once: its terminfo name, where
// the description keeps it, what the built-in plain ANSI terminal has (an
// empty string, false or 0 where it lacks it), and its place in the terminfo
// library's table of its kind (kExtended for one that ncurses adds beside
// the standard ones, found by its name). The loader, the ANSI description
// and the audit of what a program sends all go through these.
inline constexpr std::size_t kExtended = static_cast<std::size_t>(-1);
struct FlagCapability {
    const char* name;
    bool TerminalDescription::*member;
    bool ansi;
    std::size_t place;
};
struct NumberCapability {
    const char* name;
    int TerminalDescription::*member;
    int ansi;
    std::size_t place;
};
// What a string capability takes when it is expanded.
enum class CapabilityParameters {
    None,
    Count,           // a count or a position (cuf, hpa, ech, ...)
    RowAndColumn,    // cup
    CharacterCount,  // rep: the character and how often
    Colour,          // setaf, setab: a colour number
    RedGreenBlue,    // setrgbf, setrgbb: three components
    NotASequence,    // acsc: data the renderer reads, never sent as it stands
};
struct StringCapability {
    const char* name;
    std::string TerminalDescription::*member;
    CapabilityParameters parameters;
    const char* ansi;
    std::size_t place;
};
extern const std::array<FlagCapability, 4> kFlagCapabilities;
extern const std::array<NumberCapability, 2> kNumberCapabilities;
extern const std::array<StringCapability, 42> kStringCapabilities;

// The colours the screen is drawn in.
enum class ColourMode {
    Ansi16,      // the sixteen PC colours on the terminal's colours
    TrueColour,  // the exact PC palette in 24-bit colour where the terminal has colours
    Monochrome,  // as a monochrome display shows attributes
};

// What the locale's character set can show (LC_ALL, LC_CTYPE, LANG).
struct LocaleCharacters {
    bool utf8 = true;
    // Without UTF-8: the locale's bytes for each code page 437 glyph that
    // its character set has, by code; empty where it has none, and no table
    // at all where it has none beyond ASCII (the C locale's).
    std::vector<std::string> narrow;
    // The glyphs the locale counts two cells wide (box drawing in a CJK
    // locale): each goes out in another form, so that a row stays 80 cells.
    std::bitset<256> wide{};

    std::string_view narrowBytes(std::uint8_t code) const {
        return code < narrow.size() ? std::string_view(narrow[code]) : std::string_view();
    }
};

// An ASCII-only character set, as the C and POSIX locales have.
LocaleCharacters asciiCharacters();

// The plain ANSI terminal: cursor addressing, eight colours with bold, no
// back-colour erase, no character erase. A TERM that names no installed
// entry is taken for this.
TerminalDescription plainAnsiTerminal();

// Whether a capability can be expanded with `passed` numbers and sent: it
// takes no text (%s, %l), pushes no parameter beyond those passed (%p1 ...
// %p<passed>) and none that is no parameter (%p0), and no way through its
// conditions pops more than it has pushed. The last is a termcap-style
// form ("\E[3%d;%dm", its numbers taken from the stack that tiparm fills
// from its arguments, passed or not) or a damaged one: either would send
// numbers the renderer did not give. A capability that fails this is taken
// as absent.
bool takesNumbers(const std::string& capability, int passed);

// A capability with its parameters filled in by the console's interpreter
// of terminfo's parameter language (console/terminfo_parameters.h) and any
// padding dropped (the terminals this runs on keep pace by flow control).
// Without parameters, only the padding goes: such a capability is sent as
// the entry writes it.
std::string expand(const std::string& capability);
std::string expand(const std::string& capability, int p1);
std::string expand(const std::string& capability, int p1, int p2);
std::string expand(const std::string& capability, int p1, int p2, int p3);

}  // namespace rvt
