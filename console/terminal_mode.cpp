#include "terminal_mode.h"

#include "console/terminal.h"

#include "console/line_speed.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "signal_events.h"

namespace rvt {

namespace {

// The crash snapshot: what a handler that may call nothing but write and
// the one call that sets the mode needs to hand the terminal back. It is
// written whole while it is not in force, and then put in force; a handler
// reads it only while it is.
struct CrashSnapshot {
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
    termios mode{};
    bool haveMode = false;
    std::size_t restoreLength = 0;
    char restore[kLongestCrashRestore];
};
CrashSnapshot gCrash;
std::atomic<bool> gCrashSnapshotInForce = false;
// Read in a signal handler: it must take no lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Sets the mode at once (TCSANOW: keys typed before stay in the queue).
// Through the C library, which knows how its form of the mode maps onto
// the kernel's (the line speeds above all, on a serial terminal).
bool applyMode(int fd, const termios& mode) { return tcsetattr(fd, TCSANOW, &mode) == 0; }

// Whether the mode is the suite's: neither echo nor line mode.
bool inSuiteMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }

// The mode with line editing, echo and the usual translations back on, as
// a shell expects to find its terminal.
termios inLineMode(termios mode) {
    mode.c_iflag |= ICRNL | IXON | BRKINT;
    mode.c_oflag |= OPOST | ONLCR;
    mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    return mode;
}

}  // namespace

bool leavesTerminalUsable(const termios& mode) {
    const tcflag_t size = mode.c_cflag & CSIZE;
    return isLineSpeed(cfgetospeed(&mode)) && (mode.c_cflag & CREAD) != 0 && (mode.c_oflag & OPOST) != 0 &&
           (size == CS7 || size == CS8);
}

void handBackTerminalMode(int input, const std::optional<termios>& modeBeforeTheChain) {
    termios now{};
    // Read where it is a terminal: the mode, and so that it is one.
    if (tcgetattr(input, &now) == 0) {
        if (modeBeforeTheChain && leavesTerminalUsable(*modeBeforeTheChain)) {
            applyMode(input, *modeBeforeTheChain);
        } else if (inSuiteMode(now)) {
            const termios line = inLineMode(now);
            applyMode(input, line);
        }
    }
    letHandledSignalsThrough();
}

TerminalMode::TerminalMode(int input, const std::optional<termios>& modeBeforeTheChain) : input_(input) {
    if (!modeBeforeTheChain) return;
    // The terminal comes in the suite's mode, and is given back in the
    // chain's mode on every way out, also when this program ends before it
    // has taken the terminal (on an input that is no terminal, giving it
    // back fails and changes nothing).
    taken_ = true;
    termios now{};
    if (leavesTerminalUsable(*modeBeforeTheChain)) {
        toGiveBack_ = modeBeforeTheChain;
    } else if (tcgetattr(input_, &now) == 0) {
        toGiveBack_ = inSuiteMode(now) ? inLineMode(now) : now;
    } else {
        inputKind_ = Input::NoTerminal;
        taken_ = false;
    }
}

std::optional<termios> TerminalMode::noteCurrent() {
    termios found{};
    if (inputKind_ == Input::NoTerminal || tcgetattr(input_, &found) != 0) {
        // No terminal: nothing was taken, and nothing will be.
        inputKind_ = Input::NoTerminal;
        taken_ = false;
        return std::nullopt;
    }
    inputKind_ = Input::Terminal;
    // Ctrl+C and Ctrl+Z signal the terminal's foreground process group,
    // which only a process of the terminal's session can be: the terminal
    // must be this process's controlling one.
    keysAreSignals_ = tcgetsid(input_) >= 0;
    if (!toGiveBack_) toGiveBack_ = found;
    return found;
}

namespace {

// Whether Ctrl+C and Ctrl+Z are to be signals in the suite's mode.
enum class KeysAs { Signals, Keys };

// The suite's keyboard mode made from the mode to give back.
termios keyboardMode(termios mode, KeysAs keys) {
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    if (keys == KeysAs::Signals) {
        mode.c_lflag |= ISIG;
    } else {
        mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

}  // namespace

void TerminalMode::takeKeyboard() {
    if (inputKind_ == Input::NoTerminal || !toGiveBack_) return;
    if (applyMode(input_, keyboardMode(*toGiveBack_, keysAreSignals_ ? KeysAs::Signals : KeysAs::Keys))) {
        taken_ = true;
    }
}

void TerminalMode::lendWithEnterAsLineFeed() {
    if (!taken_ || !toGiveBack_) return;
    // The next program decides for itself how it takes Ctrl+C; meanwhile it
    // waits as a signal where it can be one.
    termios lent = keyboardMode(*toGiveBack_, keysAreSignals_ ? KeysAs::Signals : KeysAs::Keys);
    lent.c_iflag |= ICRNL;
    applyMode(input_, lent);
}

void TerminalMode::giveBack() {
    if (taken_ && toGiveBack_) applyMode(input_, *toGiveBack_);
    taken_ = false;
}

void TerminalMode::giveBackUntaken() {
    handBackTerminalMode(input_, toGiveBack_);
    taken_ = false;
}

void TerminalMode::snapshotForCrash(int output, std::string_view restore) {
    // Out of force while it is written: a crash meanwhile finds none.
    gCrashSnapshotInForce.store(false, std::memory_order_release);
    gCrash.haveMode = toGiveBack_.has_value();
    if (toGiveBack_) gCrash.mode = *toGiveBack_;
    gCrash.input = input_;
    gCrash.output = output;
    gCrash.restoreLength = restore.size() <= sizeof gCrash.restore ? restore.size() : 0;
    std::memcpy(gCrash.restore, restore.data(), gCrash.restoreLength);
    snapshotTaken_ = true;
    gCrashSnapshotInForce.store(true, std::memory_order_release);
}

void TerminalMode::forgetCrashSnapshot() {
    if (!snapshotTaken_) return;
    gCrashSnapshotInForce.store(false, std::memory_order_release);
    snapshotTaken_ = false;
}

TerminalMode::~TerminalMode() {
    giveBack();
    forgetCrashSnapshot();
}

void restoreAfterCrash() {
    if (!gCrashSnapshotInForce.load(std::memory_order_acquire)) return;
    // Whole, across short writes and interrupted calls.
    std::size_t done = 0;
    while (done < gCrash.restoreLength) {
        const ssize_t n = write(gCrash.output, gCrash.restore + done, gCrash.restoreLength - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (gCrash.haveMode) applyMode(gCrash.input, gCrash.mode);
}

}  // namespace rvt
