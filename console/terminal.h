// The console on a real terminal: raw keyboard, signals, output in one
// write per flush, and the terminal handed back on every way out.
#pragma once

#include <termios.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console.h"
#include "keydecoder.h"
#include "renderer.h"
#include "speaker.h"

namespace rvt {

// The keyboard input has ended (pipe closed, terminal hung up).
class InputEnded : public std::runtime_error {
public:
    InputEnded() : std::runtime_error("the keyboard input has ended") {}
};

// Reading the keys failed for another reason than their end (the input is a
// directory, or open for writing only): the system's reason.
class InputFailed : public std::runtime_error {
public:
    explicit InputFailed(const std::string& reason)
        : std::runtime_error("the keyboard cannot be read: " + reason) {}
};

// Writing the screen failed (a full device, a closed pipe): the system's reason.
class OutputFailed : public std::runtime_error {
public:
    explicit OutputFailed(const std::string& reason) : std::runtime_error("the screen cannot be shown: " + reason) {}
};

// The terminal is too small for the 25 x 80 screen.
class TerminalTooSmall : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor the program creates later takes the place of a standard one:
// a closed input then reads as ended, a closed output takes what is written.
// Runs first thing in a program, before any other descriptor is created.
// False when a closed one cannot be opened.
bool openClosedStandardDescriptors();

// Colour mode from the environment: COLORTERM truecolor or 24bit selects
// 24-bit colour, except inside GNU screen; otherwise the sixteen ANSI colours.
ColourMode colourModeFromEnvironment();

// The most key bytes read at once.
inline constexpr std::size_t kKeyBytesReadAtOnce = 4096;
// Keys are read one byte at a time, so that what this program does not take
// stays queued for the shell or the next program. Only when more bytes than
// a person types ahead already wait (a paste, a file of keys) are they read
// a block at a time; what is then left over travels with the record.
inline constexpr int kKeyFloodBytes = 64;

class TerminalDevice final : public ConsoleDevice {
public:
    // Input from descriptor 0, output to descriptor 1. `modeToRestore` is
    // the mode the terminal is given back in, when it is not the mode the
    // terminal has now; without it, the mode found at the start. The screen
    // is drawn with the sequences of the terminal's description (TERM), in
    // the characters of the locale; on a terminal that cannot address its
    // cursor, and on output that is no terminal, as plain lines.
    TerminalDevice(ColourMode mode, std::optional<termios> modeToRestore);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Checks the size, reads the speaker's settings, takes the keyboard into
    // raw mode, installs the signal handlers. `shown` is what the terminal
    // shows already, when it is known.
    void start(const ConsoleState* shown);

    // Keeps the state to show: the screen is brought up to date when the
    // program would wait for a key that has not come, and at its end, so
    // that keys already waiting are taken without drawing between them.
    void present(const ConsoleState& state) override;
    // Waits on the terminal (no sleeping) until a key comes; a lone ESC is a
    // key once the decoder's wait for the rest of a sequence has passed.
    Key readKey() override;
    // Returns at once: a key that has come, or none.
    std::optional<Key> pollKey() override;
    // Sounds the tune on the speaker, whose fallback rings this terminal's
    // bell. A background tune starts once the screen drawn with it is out.
    void sound(const Tune& tune) override;

    // Every way out of the terminal first cuts a playing tune short.
    // The normal end: screen flushed, cursor shown, terminal mode restored.
    void leave(const ConsoleState& state);
    // The end with a report to follow: as leave, but the cursor goes to a
    // fresh line below the drawn screen, so that the report and the shell's
    // prompt overwrite no drawn cell. True when the cursor was put there on
    // the terminal; false when nothing was drawn on one.
    bool leaveForReport(const ConsoleState& state);
    // Why the screen could not be shown, once a write has failed.
    std::optional<std::string> outputFailure() const;
    // Lends the terminal out while the program runs on: screen flushed,
    // colours reset, terminal mode restored and the signal handlers removed;
    // the cursor stays as the program left it. A screen that could not be
    // shown throws OutputFailed.
    void release(const ConsoleState& state);
    // Takes the terminal again after release.
    void reclaim();
    // Key bytes read from this terminal before and not taken (by whoever
    // used it last); they come before anything the terminal sends.
    void takeOverKeys(std::string_view bytes);
    // Key bytes read and not taken, for whoever reads the terminal next.
    std::string unreadKeys() const;
    // The mode the terminal is given back in.
    std::optional<termios> modeToRestore() const { return original_; }

private:
    // The one writer of the terminal: screen updates and the speaker's bell
    // never split each other.
    void writeAll(std::string_view bytes);
    void stopTune();
    void enterRawMode();
    void restoreMode();
    void handleSignals();
    void followWindowSize();
    // Waits up to timeoutMs (0: not at all, -1: as long as it takes) for
    // keys or a signal, and reads the keys that wait. True when anything came.
    bool readInput(int timeoutMs);
    // Brings the terminal up to date with the state last presented.
    void show();
    std::optional<Key> takeKey();
    // Throws what ended the keys, once they have ended and none is pending.
    void checkInputEnded() const;
    void checkOutput() const;
    [[noreturn]] void terminate(int signalNumber);

    std::unique_ptr<ScreenRenderer> renderer_;
    std::string bell_;
    // The terminal's keys, made on first use: a program that reads no key
    // (MENUCARD) never builds them.
    KeyDecoder& keys();
    std::optional<KeyDecoder> decoder_;
    std::optional<termios> original_;
    bool inputIsTerminal_ = false;
    bool outputIsTerminal_ = false;
    bool addressable_ = false;  // a terminal whose cursor is addressed: its size matters
    bool tooSmall_ = false;     // the window has shrunk below 80 x 25: a notice stands in for the screen
    bool raw_ = false;
    bool inputEnded_ = false;
    int inputErrno_ = 0;   // why reading the keys failed; 0 at their plain end
    std::atomic<int> outputErrno_ = 0;  // why writing the screen failed; 0 while it works
    bool started_ = false;
    bool resumed_ = false;
    bool unshown_ = false;  // a state has been presented and not yet drawn
    const ConsoleState* last_ = nullptr;
    std::mutex writing_;
    std::optional<Tune> tuneToStart_;
    // Last, so that it stops before the writer it rings the bell through goes.
    std::optional<Speaker> speaker_;
};

}  // namespace rvt
