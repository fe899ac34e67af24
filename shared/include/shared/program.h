// The frame every program runs in: the terminal taken and handed back, the
// record taken over from the previous program, the way to the next one, and
// the ways a program ends.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "handover.h"
#include "program_help.h"
#include "shared_state.h"

namespace rvt {

// The way from the running program to the next program of the chain.
class ProgramChain {
public:
    // The next program is looked for in the running program's directory,
    // then in those of `programPath` (the settings' RVT_PROGRAM_PATH), then in
    // the current directory.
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

// A text from outside (a setting, a name, a record's text) as a report
// shows it: control characters (C0, DEL and C1) and bytes that are no
// UTF-8 are written as \xNN (ESC as \x1B), so that none of them reaches
// the terminal as a control sequence.
std::string printable(std::string_view text);

// Runs a program's body on the terminal, with the record taken over (or
// fresh) and the program's arguments as its command tail, and turns every
// way out into the right end: the terminal handed back, a short report for
// an error nobody trapped, the exit status. `--help` or `--version` alone
// print the program's help or the version instead and end with status 0.
int runProgram(const char* programName, int argc, char** argv, ProgramBody body, const ProgramHelp& help,
               RecordSource source = RecordSource::HandedOver);

}  // namespace rvt
