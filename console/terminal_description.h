// A terminal as its terminfo entry describes it: the capabilities that the
// renderer uses, as plain data. A description comes from the terminfo
// library (console/terminfo.h) or is built by hand (the built-in ANSI
// terminal, tests). An empty string is a capability the terminal lacks.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace rvt {

struct TerminalDescription {
    std::string name;

    // Flags and numbers.
    bool automaticMargins = false;  // am: writing the last column moves the cursor on
    bool backColourErase = false;   // bce: erased cells take the current background colour
    bool xtermLike = false;         // XT: the terminal follows xterm's extensions
    bool directColour = false;      // RGB, or a colour count of 2^24: setaf takes 24-bit values
    bool movesInAttributes = true;  // msgr: the cursor may move with attributes set
    int colours = 0;                // colors: 0 where the entry gives none
    int noColourVideo = 0;          // ncv: attributes that cannot go with colours

    // Cursor movement; parameterised forms take counts or positions.
    std::string cursorAddress;   // cup
    std::string columnAddress;   // hpa
    std::string rowAddress;      // vpa
    std::string cursorHome;      // home
    std::string carriageReturn;  // cr
    std::string cursorRight;     // cuf1
    std::string parmRight;       // cuf
    std::string cursorLeft;      // cub1
    std::string parmLeft;        // cub
    std::string cursorDown;      // cud1
    std::string parmDown;        // cud
    std::string cursorUp;        // cuu1
    std::string parmUp;          // cuu
    std::string saveCursor;      // sc
    std::string restoreCursor;   // rc
    std::string hideCursor;      // civis
    std::string showCursor;      // cnorm

    // Automatic margins switched off and on.
    std::string marginsOff;  // rmam
    std::string marginsOn;   // smam

    // Graphic rendition.
    std::string setForeground;     // setaf
    std::string setBackground;     // setab
    std::string setRgbForeground;  // 24-bit foreground: red, green, blue
    std::string setRgbBackground;  // 24-bit background
    std::string bold;              // bold
    std::string blink;             // blink
    std::string reverse;           // rev
    std::string underline;         // smul
    std::string attributesOff;     // sgr0

    // Erasing, repeating and inserting.
    std::string eraseCharacters;   // ech
    std::string clearToLineEnd;    // el
    std::string clearToScreenEnd;  // ed
    std::string clearScreen;       // clear
    std::string repeatCharacter;   // rep
    std::string insertCharacter;   // ich1
    std::string parmInsert;        // ich
    std::string enterInsert;       // smir
    std::string exitInsert;        // rmir

    // The line-drawing set.
    std::string lineDrawingPairs;   // acsc: pairs of the VT100 key and the terminal's character
    std::string enterLineDrawing;   // smacs
    std::string exitLineDrawing;    // rmacs
    std::string enableLineDrawing;  // enacs

    std::string bellSignal;  // bel

    bool addressesCursor() const { return !cursorAddress.empty(); }
    bool hasColours() const { return colours >= 8 && !setForeground.empty() && !setBackground.empty(); }
    // The terminal's character for a VT100 line-drawing key ('q' the
    // horizontal line, 'x' the vertical one...), where its entry has one.
    std::optional<char> lineDrawingCharacter(char key) const;
};

// What the locale's character set can show (LC_ALL, LC_CTYPE, LANG).
struct LocaleCharacters {
    bool utf8 = true;
    // Without UTF-8: the locale's bytes for each code page 437 glyph that
    // its character set has; empty where it has none.
    std::array<std::string, 256> narrow{};
};

// An ASCII-only character set, as the C and POSIX locales have.
LocaleCharacters asciiCharacters();

// The plain ANSI terminal: cursor addressing, eight colours with bold, no
// back-colour erase, no character erase. A TERM that names no installed
// entry is taken for this.
TerminalDescription plainAnsiTerminal();

// A capability with its parameters filled in and any padding dropped
// (the terminals this runs on keep pace by flow control).
std::string expand(const std::string& capability);
std::string expand(const std::string& capability, int p1);
std::string expand(const std::string& capability, int p1, int p2);
std::string expand(const std::string& capability, int p1, int p2, int p3);

// The expansion of a capability in the plain form that cursor movement and
// counts take in most entries: text, padding, "%%", "%i" and the first two
// parameters as decimal numbers ("%p1%d", "%p2%d"), filled in as the terminfo
// library's interpreter fills them in, without it. Nothing for a capability
// of any other form, which the library expands. expand() takes this way
// first. A capability that reads a parameter not passed has no plain form.
std::optional<std::string> expandPlainForm(const std::string& capability, int p1);
std::optional<std::string> expandPlainForm(const std::string& capability, int p1, int p2);

}  // namespace rvt
