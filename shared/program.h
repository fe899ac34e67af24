// The frame every program runs in: its program-wide values, the console on
// the terminal, the shared record, and the ways a program ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "shared_state.h"

namespace rvt {

struct ProgramContext {
    // The running program's name for reports (its file name).
    std::string programName;
    // The program line being carried out; a run-time error reports it.
    int line = 0;

    // Values the shared routines read (error screen, screen header).
    std::string currentFileName;
    std::int16_t loopIndex = 0;
    std::int16_t secondIndex = 0;
    Text errorDevice;
    Text headerTitle;
    float headerStyle = 0;
    float headerMode = 0;
    float headerTitleColumn = 0;
    float pageIndex = 0;
    std::array<float, 11> pageRefs{};
    std::int16_t writeRow = 0;
    std::int16_t writeColumn = 0;
    std::int16_t writeAttribute = 0;

    // The exit status when the program ends normally.
    int exitStatus = 0;

    SharedState state;
    std::string commandTail;  // what followed the program's name
    Console console;
    TerminalDevice* terminal = nullptr;
};

// Runs a program's body on the terminal. Takes over a handed record (or
// starts fresh), and turns every way out into the right end: the terminal
// handed back, a short report for an error nobody trapped, the exit status.
// A program that takes no part in the hand-over (`withRecord` false) starts
// with a fresh record whatever the environment holds.
int runProgram(const char* programName, int argc, char** argv, void (*body)(ProgramContext&),
               bool withRecord = true);

// Starts the named program with the shared record; never returns. A program
// that cannot be started ends this one with a report.
[[noreturn]] void startProgram(ProgramContext& context, const std::string& fileName);

}  // namespace rvt
