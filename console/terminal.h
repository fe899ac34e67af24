// The console on a real terminal: raw keyboard, signals, output in one
// write per flush, and the terminal handed back on every way out.
#pragma once

#include <termios.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "keydecoder.h"
#include "program_end.h"
#include "renderer.h"
#include "settings.h"
#include "speaker.h"

namespace rvt {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor the program creates later takes the place of a standard one:
// a closed input then reads as ended, a closed output takes what is written.
// Runs first thing in a program, before any other descriptor is created.
// False when a closed one cannot be opened.
bool openClosedStandardDescriptors();

// The most key bytes read at once.
inline constexpr std::size_t kKeyBytesReadAtOnce = 4096;
// Keys are read one byte at a time, so that what this program does not take
// stays queued for the shell or the next program. Only when more bytes than
// a person types ahead already wait (a paste, a file of keys) are they read
// a block at a time; what is then left over travels with the record.
inline constexpr int kKeyFloodBytes = 64;

// Where a terminal device reads its keys and writes its screen.
struct TerminalDescriptors {
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
};

// The time, as the key decoder counts it: what tells a lone ESC from the
// start of a sequence.
using KeyClock = std::function<KeyDecoder::Clock::time_point()>;

// The mode a terminal is lent out in, for the exec of another program.
enum class LentMode {
    // The next program is one of the suite: no echo and no line mode, so
    // that keys and pastes that arrive during the exec are neither echoed
    // nor edited, and wait for it. The terminating signals stay blocked
    // across the exec and are taken by the next program once it holds the
    // terminal.
    SuiteMode,
    // A program outside the suite: the mode the terminal is given back in.
    ModeToRestore,
};

// Whether a terminal left in this mode can still be used: it sends and
// receives (a speed other than 0, the receiver on), has output processing,
// and characters of 7 or 8 bits. A mode that fails this (such as one read
// from a crafted record) is never applied.
bool leavesTerminalUsable(const termios& mode);

// For a program that ends before it has taken the terminal (a damaged
// record, a setting refused): gives the terminal on descriptor 0 the mode
// from before the chain, when it is known and usable; otherwise, where the
// terminal came in the suite's mode (no echo, no line mode), line mode with
// echo. The terminating signals blocked across the exec are let through.
void handBackTerminalMode(const std::optional<termios>& modeBeforeTheChain);

class TerminalDevice final : public ConsoleDevice {
public:
    // Keys from `descriptors.input`, the screen to `descriptors.output`.
    // `modeToRestore` is the mode the terminal is given back in, when it is
    // not the mode the terminal has now (the previous program of the chain
    // lent it out in the suite's mode); without it, the mode found at the
    // start. One that would leave the terminal unusable is not taken: the
    // terminal is then given back in line mode with echo. The screen is drawn with the sequences of the terminal's
    // description, in the settings' colours and the characters of the
    // locale; on a terminal that cannot address its cursor, and on output
    // that is no terminal, as plain lines. The settings are read at
    // construction and not kept.
    TerminalDevice(const Settings& settings, std::optional<termios> modeToRestore,
                   TerminalDescriptors descriptors = {}, KeyClock clock = KeyDecoder::Clock::now);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Checks the size, takes the keyboard into raw mode, installs the
    // signal handlers. `shown` is what the terminal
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
    // the terminal; false when nothing was drawn on one. Without
    // `drawScreen` (the screen is what failed) only the terminal is handed
    // back.
    bool leaveForReport(const ConsoleState& state, bool drawScreen = true);
    // Why the screen could not be shown, once a write has failed.
    std::optional<std::string> outputFailure() const;
    // Lends the terminal out while the program runs on: screen flushed,
    // colours reset, the terminal in `mode` and the signal handlers removed;
    // the cursor stays as the program left it. A screen that could not be
    // shown ends the program (screenNotShown).
    void release(const ConsoleState& state, LentMode mode);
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
    // How a write ended.
    enum class Written {
        Whole,
        CutShort,  // the terminal took no more before a signal that ends the program, or in the time given
    };
    // The one writer of the terminal: screen updates and the speaker's bell
    // never split each other. A terminal that takes nothing (its reader
    // stopped, a connection stuck) is waited on together with the signals:
    // one that ends the program cuts the write short. With `giveUpAt` the
    // write waits until then instead, whatever the signals.
    Written writeAll(std::string_view bytes,
                     std::optional<std::chrono::steady_clock::time_point> giveUpAt = std::nullopt);
    // Hands the terminal back on the way out of a signal: the screen if the
    // terminal takes it, then what restores the terminal, never waiting long
    // on a terminal that takes nothing.
    void writeOnTheWayOut(const std::string& screen, const std::string& restore);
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

    TerminalDescriptors fds_;
    KeyClock clock_;
    SpeakerSettings speakerSettings_;
    bool asksWindowToGrow_ = false;  // xterm's window-size request is understood here
    KeySource keySource_;
    std::unique_ptr<ScreenRenderer> renderer_;
    // Where the screen is written: the terminal opened anew without
    // blocking, so that a write can wait together with the signals (the
    // shell's own descriptor 1 stays as it is); descriptor 1 elsewhere.
    int out_ = STDOUT_FILENO;
    bool outputStuck_ = false;
    // Key bytes that the terminal had received before this program took it,
    // under a mode that turned a carriage return into a line feed (ICRNL):
    // a line feed among them is the ENTER that was typed.
    int receivedAsLineFeeds_ = 0;  // a write was cut short: the terminal has not taken what it was sent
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
