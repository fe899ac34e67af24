// Terminals described by hand as their terminfo entries describe them, so
// that what the renderer's parts send is known whatever is installed.
#pragma once

#include "console/terminal_description.h"

namespace rvt::test::terminals {

// An xterm as its terminfo entry describes it, built by hand.
inline TerminalDescription xterm() {
    // Fields not set here keep the defaults of TerminalDescription. screen256() and linuxConsole()
    // start from this description, so a capability added here reaches both unless they override
    // it.
    TerminalDescription t;
    t.name = "xterm-256color";
    t.automaticMargins = true;
    t.backColourErase = true;
    t.xtermLike = true;
    t.colours = 256;
    // %i adds one to both parameters, so row 0, column 0 goes out as ESC [1;1H.
    t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    t.columnAddress = "\x1b[%i%p1%dG";
    t.rowAddress = "\x1b[%i%p1%dd";
    t.cursorHome = "\x1b[H";
    t.carriageReturn = "\r";
    t.cursorRight = "\x1b[C";
    t.parmRight = "\x1b[%p1%dC";
    t.cursorLeft = "\b";
    t.parmLeft = "\x1b[%p1%dD";
    t.cursorDown = "\n";
    t.parmDown = "\x1b[%p1%dB";
    t.cursorUp = "\x1b[A";
    t.parmUp = "\x1b[%p1%dA";
    // The literal is split because a hex escape takes every hex digit after it: "\x1b7" would be
    // one character, not ESC and 7.
    t.saveCursor = "\x1b" "7";
    t.restoreCursor = "\x1b" "8";
    t.hideCursor = "\x1b[?25l";
    t.showCursor = "\x1b[?12l\x1b[?25h";
    t.marginsOff = "\x1b[?7l";
    t.marginsOn = "\x1b[?7h";
    // Three ranges: colour 3 gives 33, colour 10 gives 92 (9, then 10 - 8), colour 200 gives
    // 38;5;200.
    t.setForeground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    t.setBackground = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    t.bold = "\x1b[1m";
    t.blink = "\x1b[5m";
    t.reverse = "\x1b[7m";
    t.underline = "\x1b[4m";
    t.attributesOff = "\x1b(B\x1b[m";
    t.eraseCharacters = "\x1b[%p1%dX";
    t.clearToLineEnd = "\x1b[K";
    t.clearToScreenEnd = "\x1b[J";
    t.clearScreen = "\x1b[H\x1b[2J";
    // The character itself is sent once and the count is one less: x five times is x, then ESC
    // [4b.
    t.repeatCharacter = "%p1%c\x1b[%p2%{1}%-%db";
    t.parmInsert = "\x1b[%p1%d@";
    t.enterInsert = "\x1b[4h";
    t.exitInsert = "\x1b[4l";
    // Read in pairs: the terminfo name of a line-drawing character, then the byte that draws it in
    // the alternate set.
    t.lineDrawingPairs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    t.enterLineDrawing = "\x1b(0";
    t.exitLineDrawing = "\x1b(B";
    t.bellSignal = "\a";
    return t;
}

// The terminals of the suite's users, as their entries describe them.
inline TerminalDescription screen256() {  // GNU screen and tmux: no bce, no ech, no rmam, no rep
    TerminalDescription t = xterm();
    t.name = "screen-256color";
    t.backColourErase = false;
    t.xtermLike = false;
    // An emptied string stands for a capability the entry lacks.
    t.eraseCharacters.clear();
    t.marginsOff.clear();
    t.marginsOn.clear();
    t.repeatCharacter.clear();
    t.cursorUp = "\x1bM";
    t.showCursor = "\x1b[34h\x1b[?25h";
    t.attributesOff = "\x1b[m\x0f";
    t.clearScreen = "\x1b[H\x1b[J";
    t.lineDrawingPairs = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    t.enterLineDrawing = "\x0e";
    t.exitLineDrawing = "\x0f";
    // Puts ASCII in G0 and line drawing in G1. The shifts \x0e and \x0f only choose between the
    // two, so this has to be sent before the first \x0e.
    t.enableLineDrawing = "\x1b(B\x1b)0";
    return t;
}

inline TerminalDescription linuxConsole() {  // eight colours, bce, ech, rmam
    TerminalDescription t = xterm();
    t.name = "linux";
    t.xtermLike = false;
    t.colours = 8;
    t.noColourVideo = 18;
    // One digit follows the 3, so only colours 0 to 7 fit: 7 gives 37, while 8 would give 38,
    // which begins an extended colour.
    t.setForeground = "\x1b[3%p1%dm";
    t.setBackground = "\x1b[4%p1%dm";
    t.repeatCharacter.clear();
    t.attributesOff = "\x1b[m\x0f";
    t.lineDrawingPairs = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    t.enterLineDrawing = "\x0e";
    t.exitLineDrawing = "\x0f";
    t.enableLineDrawing = "\x1b)0";
    return t;
}

inline TerminalDescription vt100() {  // no colours, padding, no ech, no hpa
    // Built from an empty description, not from xterm(), so nothing is inherited.
    TerminalDescription t;
    t.name = "vt100";
    t.automaticMargins = true;
    // $<5> is terminfo padding, a delay of 5 milliseconds, and not text for the screen.
    t.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
    t.cursorHome = "\x1b[H";
    t.carriageReturn = "\r";
    t.cursorRight = "\x1b[C$<2>";
    t.parmRight = "\x1b[%p1%dC";
    t.cursorLeft = "\b";
    t.parmLeft = "\x1b[%p1%dD";
    t.cursorDown = "\n";
    t.parmDown = "\x1b[%p1%dB";
    t.cursorUp = "\x1b[A$<2>";
    t.parmUp = "\x1b[%p1%dA";
    t.saveCursor = "\x1b" "7";
    t.restoreCursor = "\x1b" "8";
    t.marginsOff = "\x1b[?7l";
    t.marginsOn = "\x1b[?7h";
    t.bold = "\x1b[1m$<2>";
    t.blink = "\x1b[5m$<2>";
    t.reverse = "\x1b[7m$<2>";
    t.underline = "\x1b[4m$<2>";
    t.attributesOff = "\x1b[m\x0f$<2>";
    t.clearToLineEnd = "\x1b[K$<3>";
    t.clearToScreenEnd = "\x1b[J$<50>";
    t.clearScreen = "\x1b[H\x1b[J$<50>";
    t.lineDrawingPairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    t.enterLineDrawing = "\x0e";
    t.exitLineDrawing = "\x0f";
    t.enableLineDrawing = "\x1b(B\x1b)0";
    t.bellSignal = "\a";
    return t;
}

}  // namespace rvt::test::terminals
