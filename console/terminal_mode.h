// The terminal's mode: the suite's keyboard mode taken, and the mode to give
// back on every way out, also after a crash.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

namespace rvt {

// Whether a terminal left in this mode can still be used: it sends and
// receives (a speed the system names other than 0, the receiver on), has
// output processing, and characters of 7 or 8 bits. A mode that fails this
// (such as one read from a crafted record) is never applied.
bool leavesTerminalUsable(const termios& mode);

// The owner of the terminal's mode on one input descriptor: it takes the
// suite's keyboard mode and gives the mode back, at the latest when it goes.
class TerminalMode {
public:
    // `modeBeforeTheChain`: the mode to give back, when the previous program
    // of the chain lent the terminal out in the suite's mode. One that would
    // leave the terminal unusable is not taken: the terminal is then given
    // back in line mode with echo.
    TerminalMode(int input, const std::optional<termios>& modeBeforeTheChain);
    ~TerminalMode() { giveBack(); }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // The mode the terminal has now, noted as the one to give back unless
    // the chain gave one. None where the input is no terminal: that read is
    // the one that tells.
    std::optional<termios> noteCurrent();
    // Whether the input is a terminal, as noteCurrent found.
    bool inputIsTerminal() const { return inputKind_ == Input::Terminal; }
    // The suite's keyboard mode: no echo, no line editing, every byte as it
    // comes; Ctrl+C and Ctrl+Z stay signals. Keys typed before stay queued.
    void takeKeyboard();
    // The suite's keyboard mode with one difference, for the exec of the
    // next program of the suite: a carriage return received becomes a line
    // feed, as under the shell's mode.
    void lendWithEnterAsLineFeed();
    // The mode to give back, when the keyboard was taken.
    void giveBack();
    // For a program that never took the keyboard: the terminal handed back
    // as handBackTerminalMode does, with the mode to give back.
    void giveBackUntaken();
    bool keyboardTaken() const { return taken_; }
    const std::optional<termios>& toGiveBack() const { return toGiveBack_; }

    // What hands the terminal back after a crash: `restore` written to
    // `output`, then the mode given back (restoreAfterCrash).
    void snapshotForCrash(int output, std::string_view restore) const;

private:
    int input_;
    // What the input is, once a read of its mode has told.
    enum class Input { NotYetRead, Terminal, NoTerminal } inputKind_ = Input::NotYetRead;
    std::optional<termios> toGiveBack_;
    bool taken_ = false;
};

// Hands the terminal back as the last snapshot says; safe in a signal handler.
void restoreAfterCrash();

}  // namespace rvt
