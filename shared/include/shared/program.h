// The frame every program runs in: the terminal taken and handed back, the
// record taken over from the previous program, the way to the next one, and
// the ways a program ends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/settings.h"
#include "chain_settings.h"
#include "console/terminal.h"
#include "handover.h"
#include "program_help.h"
#include "shared_state.h"
#include "text/report_text.h"

namespace rvt {

// The way from the running program to the next program of the chain.
class ProgramChain {
public:
    // The next program is looked for as findProgramFile looks for it, with
    // `programPath` (the settings' RVT_PROGRAM_PATH).
    explicit ProgramChain(TerminalHandOff& terminal, std::vector<std::string> programPath = {})
        : terminal_(terminal), programPath_(std::move(programPath)) {}

    // Starts the named program with the record and the screen as the
    // console holds it; never returns. A program that cannot be started
    // ends with a report (ProgramEnd), with the terminal taken again.
    [[noreturn]] void startProgram(const std::string& fileName, const SharedState& record, const Console& console);

private:
    TerminalHandOff& terminal_;
    std::vector<std::string> programPath_;
};

// A program's body: it draws on the console, works on the record, may start
// the next program through the chain, and returns its exit status.
using ProgramBody = int (*)(Console& console, SharedState& record, ProgramChain& chain,
                            const std::string& commandTail);

// Where a program's record comes from.
enum class RecordSource {
    HandedOver,  // the previous program's, or a fresh one when started from the shell
    Fresh,       // always a fresh one: the program takes no part in the hand-over
};

// What the frame takes from outside the program. A program runs in the
// process's own (processSurroundings); a test gives a pseudo-terminal, the
// settings and a clock of its own.
struct ProgramSurroundings {
    // The terminal's settings, read once at the start.
    std::function<Settings()> settings;
    // Where the keys are read and the screen is written.
    TerminalDescriptors terminal;
    // Where the one-line reports go.
    int reports = STDERR_FILENO;
    // The key decoder's time.
    KeyClock clock = KeyTime::now;
    // The settings of a program that draws no screen of its own, without
    // the terminal's entry (readSettingsWithoutTheEntry): `settings` are
    // read whole where it writes on the terminal. None: `settings` from
    // the start.
    std::function<Settings()> settingsWithoutTheEntry = nullptr;
    // Whether the process ends with the program (a program's own) or goes
    // on (a test's): what the terminal device leaves when it goes.
    AfterTheDevice afterTheTerminal = AfterTheDevice::ProcessGoesOn;
    // The chain's settings, read once at the start, beside the terminal's:
    // among them the descriptor that holds the record handed over
    // (RVT_HANDOVER_FD). None: no record, the program's own directory.
    std::function<ChainSettings()> chainSettings = [] { return ChainSettings{}; };
};

// The process's own surroundings: the settings in `reads` from its
// environment, the terminal's (readSettings, readSettingsWithoutTheEntry)
// and the chain's (readChainSettings), the terminal on
// descriptors 0 and 1, the reports on descriptor 2, the steady clock; the
// process ends with the program.
ProgramSurroundings processSurroundings(const ProgramSettingsRead& reads);

// The program's arguments joined by single blanks, as typed.
std::string commandLineTailOf(int argc, char** argv);

// Runs a program's body on the terminal, with the settings `help` lists,
// the record taken over (or fresh) and the program's arguments as its
// command tail, and turns every way out into the right end: the terminal
// handed back, a short report for an error nobody trapped, the exit status.
// `--help` or `--version` alone print the program's help or the version
// instead and end with status 0.
int runProgram(const char* programName, int argc, char** argv, ProgramBody body, const ProgramHelp& help,
               RecordSource source = RecordSource::HandedOver);

// runProgram's work once the arguments are taken: the settings read, the
// record taken over, the terminal taken, the body run with `commandTail`
// and every way out ended, all in the given surroundings.
int runProgramIn(const ProgramSurroundings& surroundings, const std::string& programName, ProgramBody body,
                 const std::string& commandTail, RecordSource source = RecordSource::HandedOver);

// The terminal of a program that draws no screen of its own: never taken
// into the suite's mode, and written on only when the chain ends with the
// program's text on it. Until one of its ends the terminal stays as the
// previous program left it (a program started from here passes the chain's
// mode on in the record).
class UntakenTerminal {
public:
    // `handed` (null: none) stays with the caller while the terminal is used.
    UntakenTerminal(const Settings& settings, const HandOver* handed, const ProgramSurroundings& surroundings);

    // The chain ends here and the program writes elsewhere (a file): the
    // terminal in the mode from before the chain, nothing written on it.
    void handBack();
    // The chain ends here with `text` on the terminal, below the screen the
    // previous program left (TerminalDevice::endUntaken), in the mode from
    // before the chain. Why the text could not be written, if it could not.
    std::optional<std::string> handBackWith(std::string_view text);

private:
    TerminalDevice& device(const Settings& settings);

    const Settings& settings_;
    // The settings with the terminal's entry, read when the terminal is
    // written on, where `settings_` were read without it.
    std::optional<Settings> withTheEntry_;
    const std::optional<termios> modeBeforeTheChain_;
    const ConsoleState* const shown_;  // the previous program's screen, when it is known
    const ProgramSurroundings& surroundings_;
    // Made only at the end: a program that starts another or writes no
    // text builds no renderer.
    std::optional<TerminalDevice> device_;
};

// The body of a program that draws no screen of its own (the record
// viewer): it gets the record handed over (null when it was started from
// the shell; the frame keeps it while the body runs), the chain's
// settings, and the terminal, which it hands back itself
// where the chain ends with it; it returns its exit status. It ends early
// as a program with a screen does, by a ProgramEnd or a RuntimeError.
using ScreenlessBody =
    std::function<int(const HandOver* handed, const ChainSettings& chainSettings, UntakenTerminal& terminal)>;

// The statuses with which the frame ends a program for what its body did
// not get to do: the suite's programs end 1 for each. The record viewer,
// whose `start` becomes the program it starts, ends with statuses that no
// program of the suite uses, so that its caller tells the two apart.
struct FrameStatuses {
    int recordRefused = 1;  // the record handed over is damaged, foreign, too large or newer
    int noRecordCame = 1;   // RVT_HANDOVER_FD names no record: not open, empty, silent
    int outOfMemory = 1;
};

// Runs a program that draws no screen of its own, in the given
// surroundings. A damaged record ends it before its body, with the
// terminal handed back as every program hands it back. Its reports start
// where the cursor stands, as the program has written nothing before them.
// The settings the screen and the sound refuse (RVT_VIDEO_MODE, RVT_SOUND)
// are not its concern.
int runScreenlessProgramIn(const ProgramSurroundings& surroundings, const std::string& programName,
                           const ScreenlessBody& body, const FrameStatuses& statuses = {});

}  // namespace rvt
