// The terminal's mode: the suite's keyboard mode taken, and the mode to give
// back on every way out, also after a crash.
#pragma once

#include <termios.h>

#include <cstddef>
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
    ~TerminalMode();
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    // The mode the terminal has now, noted as the one to give back unless
    // the chain gave one. None where the input is no terminal: that read is
    // the one that tells.
    std::optional<termios> noteCurrent();
    // Whether the input is a terminal, as noteCurrent found.
    bool inputIsTerminal() const { return inputKind_ == Input::Terminal; }
    // The suite's keyboard mode: no echo, no line editing, every byte as it
    // comes. Keys typed before stay queued. On the process's controlling
    // terminal Ctrl+C and Ctrl+Z stay signals; on another (a program
    // started without one, as by setsid) the terminal would send them to
    // nobody, so they come as the keys they are.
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
    // `output`, then the mode given back (restoreAfterCrash). A restore
    // longer than kLongestCrashRestore is not kept, rather than cut inside
    // a sequence: the mode alone is then given back.
    void snapshotForCrash(int output, std::string_view restore);
    // The terminal handed back for good: a crash from now on leaves it be.
    void forgetCrashSnapshot();

private:
    int input_;
    // What the input is, once a read of its mode has told.
    enum class Input { NotYetRead, Terminal, NoTerminal } inputKind_ = Input::NotYetRead;
    std::optional<termios> toGiveBack_;
    bool taken_ = false;
    bool keysAreSignals_ = false;  // the input is the controlling terminal: Ctrl+C and Ctrl+Z signal
    bool snapshotTaken_ = false;  // the crash snapshot is this one's
};

// The longest restore a crash snapshot holds: room for every string of an
// entry in the extended format's usual limit (32768 bytes in all) and a
// line end. A longer restore is not kept at all, never cut inside a
// sequence; the mode is given back all the same.
inline constexpr std::size_t kLongestCrashRestore = 32768 + 16;

// Hands the terminal back as the snapshot in force says, and nothing when
// none is; safe in a signal handler (it allocates nothing and reads a
// snapshot only once it is written whole).
void restoreAfterCrash();

}  // namespace rvt
