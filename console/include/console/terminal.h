// The console on a real terminal: raw keyboard, signals, output in one
// write per flush, and the terminal handed back on every way out.
#pragma once

#include <termios.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console.h"
#include "program_end.h"
#include "settings.h"

namespace rvt {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor the program creates later takes the place of a standard one:
// a closed input then reads as ended, a closed output takes what is written.
// Runs first thing in a program, before any other descriptor is created.
// False when a closed one cannot be opened.
bool openClosedStandardDescriptors();

// For a program that ends without having taken the terminal (a damaged
// record, a setting refused, a program that draws no screen of its own):
// gives the terminal on `input` the mode from before the chain, when it is
// known and usable; otherwise, where the terminal came in the suite's mode
// (no echo, no line mode), line mode with echo. The terminating signals
// blocked across the exec are let through.
void handBackTerminalMode(int input, const std::optional<termios>& modeBeforeTheChain);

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

// What becomes of the process once a terminal device has gone.
enum class AfterTheDevice {
    // The process goes on (a test's): the signal handlers go with the
    // device, and every signal is handled as it was before.
    ProcessGoesOn,
    // The program's process ends: its signal handlers end with it, and
    // none is put back one by one.
    ProcessEnds,
};

// The time, as the key decoder counts it: what tells a lone ESC from the
// start of a sequence.
using KeyClock = std::function<KeyTime::time_point()>;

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

// An operation the terminal device's state does not allow: a screen drawn
// or a key read before it has started, while it is lent or after it has
// handed the terminal back, a second start, a lend of a terminal not held.
// A fault of the program's own, reported as one; it changes nothing.
class TerminalStateRefusal : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Ends the process by the signal, as it would have ended had the program
// not handled it: the parent sees it ended by the signal. For the frame,
// once a SignalEnd has unwound the program and the terminal is handed back.
[[noreturn]] void endProcessBySignal(int signalNumber);

// Where a terminal device stands, and what it allows there (each other
// operation is refused with a TerminalStateRefusal):
// - made, not started: start, takeOverKeys, endUntaken, endUntakenForReport;
// - started (start): present, readKey, pollKey, sound, takeOverKeys,
//   release, finish;
// - lent (release): reclaim, and finish by any way but End;
// - handed back (finish, endUntaken..., a start refused or given up):
//   nothing but the questions (outputFailure, unreadKeys, modeToRestore,
//   holdsTheTerminal).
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
    // construction and not kept. `after` says whether the process ends once
    // the device has gone.
    TerminalDevice(const Settings& settings, std::optional<termios> modeToRestore,
                   TerminalDescriptors descriptors = {}, KeyClock clock = KeyTime::now,
                   AfterTheDevice after = AfterTheDevice::ProcessGoesOn);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Checks the size, takes the keyboard into raw mode, installs the
    // signal handlers. `shown` is what the terminal
    // shows already, when it is known. A window too small for the screen
    // (after an xterm-like one a row short has been asked once to grow)
    // gets the notice a window that shrinks gets, and start returns once
    // the window has grown to hold the screen; keys typed meanwhile are the
    // program's, as keys typed ahead are, but ESC and Ctrl+C, which give up
    // (a ProgramEnd, the terminal handed back with the notice left on it).
    // Resizes, Ctrl+Z and the ending signals are taken meanwhile as ever.
    // Where the keys do not come from a terminal, a window too small is
    // refused at once (a ProgramEnd, the terminal untaken).
    void start(const ConsoleState* shown);

    // Keeps the state to show: the screen is brought up to date when the
    // program would wait for a key that has not come, and at its end, so
    // that keys already waiting are taken without drawing between them.
    void present(const ConsoleState& state) override;
    // Waits on the terminal (no sleeping) until a key comes; a lone ESC is a
    // key once the decoder's wait for the rest of a sequence has passed. A
    // signal that ends the program, and Ctrl+C read as a key, throw a
    // SignalEnd (as pollKey does), with the terminal still held.
    Key readKey() override;
    // Returns at once: a key that has come, or none.
    std::optional<Key> pollKey() override;
    // Sounds the tune on the speaker, whose fallback rings this terminal's
    // bell. A background tune starts once the screen drawn with it is out.
    void sound(const Tune& tune) override;

    // The ways out of the terminal, each with its steps chosen in one place
    // (see finish): every one cuts a playing tune short, draws the screen as
    // it stands where the window holds it (a window too small keeps its
    // notice), and hands the terminal back.
    enum class WayOut {
        End,             // the normal end: the cursor shown where the program left it
        Report,          // a report follows: the cursor on a fresh line below the drawn screen
        ReportScreenLost,  // a report follows the screen's own failure: nothing more drawn
        LendToSuite,     // the exec of one of the suite: the terminal stays in the suite's mode
        LendOutside,     // the exec of another program: the terminal in the mode it had
        Signal,          // a signal that ends the program (a SignalEnd): the cursor shown, never waiting long
        Suspend,         // Ctrl+Z: the shell gets its terminal until the program is continued
    };
    // The end of the program (End, Report, ReportScreenLost, Signal). True
    // when the cursor was put on a fresh line of its own on the terminal,
    // below what was drawn, for the report. A signal that ends the program
    // during it is thrown (SignalEnd) once the terminal is handed back.
    bool finish(WayOut way, const ConsoleState& state);
    // The end of a program that never started the device and draws no
    // screen of its own (the record viewer, last in a chain): the terminal
    // given back in the mode it is to be given back in, with the signals
    // held across the exec let through, and the screen `shown` (the previous
    // program's, when known) left as it is. Then `text`, unless it is empty,
    // below that screen: on a terminal after the cursor is shown at the start
    // of the screen's last row with attributes off, and a line end; on a
    // pipe or a file as it is. Nothing else is written. False when the text
    // could not be written (outputFailure says why).
    bool endUntaken(const ConsoleState* shown, std::string_view text);
    // The end of a program of a chain that ends before it takes the
    // terminal (a damaged record, a refused setting), a report to follow:
    // as endUntaken, and on a terminal the cursor shown, attributes off, on a
    // line of its own below the previous program's screen (`shown`, when
    // known), whatever that program had hidden or set. True when the cursor
    // was put there.
    bool endUntakenForReport(const ConsoleState* shown);
    // Why the screen could not be shown, once a write has failed.
    std::optional<std::string> outputFailure() const;
    // Lends the terminal out while the program runs on (LendToSuite,
    // LendOutside): screen flushed, colours reset, the signal handlers
    // removed; the cursor stays as the program left it. A screen that could
    // not be shown ends the program (screenNotShown).
    void release(const ConsoleState& state, LentMode mode);
    // Takes the terminal again after release.
    void reclaim();
    // Key bytes read from this terminal before and not taken (by whoever
    // used it last); they come before anything the terminal sends.
    void takeOverKeys(std::string_view bytes);
    // Key bytes read and not taken, for whoever reads the terminal next.
    std::string unreadKeys() const;
    // The mode the terminal is given back in.
    std::optional<termios> modeToRestore() const;
    // Whether the terminal is this device's, held or lent, and not yet
    // handed back.
    bool holdsTheTerminal() const;

private:
    // The terminal's mode, the writer, the signal handlers, the renderer,
    // the key decoder and the speaker: the console's own parts, which no
    // user of the device sees.
    class Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace rvt
