// The error screen: every run-time error of a program that arms it becomes
// a framed report, from which the user tries again, starts the look-up
// program or ends the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shared/runtime_error.h"
#include "header.h"
#include "program.h"

namespace rvt {

// Program lines of the error screen: 52000 + 10 x step.
inline constexpr int kErrorScreenLine = 52000;

// What the error screen reports beside the error itself. The program keeps
// it up to date as it goes.
struct ErrorReport {
    std::string programName;      // the running program's file name
    std::string currentFileName;  // the file last about to be opened or read
    std::int16_t loopIndex = 0;   // the program's loop counter
    std::int16_t secondIndex = 0;
    Text errorDevice;             // where the last device error of the run happened
};

// What the user chose on the error screen.
enum class ErrorChoice {
    Resume,  // ENTER or ESC: go on at the program's restart point
    LookUp,  // D: start the look-up program with the record
    End,     // X: the screen is cleared and the program ends
};

// Shows the error screen for a run-time error and waits for the user's
// choice. Appends one blank to `report.currentFileName`; draws its header
// with `header`, whose title and style it sets.
ErrorChoice errorScreen(Console& console, const SharedState& record, ScreenHeader& header, ErrorReport& report,
                        const RuntimeError& error);

// Runs `first` with the error screen armed: every run-time error then shows
// the error screen, and its ENTER or ESC go on with `restart`; D starts the
// look-up program through the chain and does not come back. Returns the
// program's exit status: 0 when `first` or `restart` ran to the end, 2 when
// the user ended the program on the error screen (the job was not done). An
// error on the error screen itself is not trapped again.
int armErrorScreen(Console& console, const SharedState& record, ScreenHeader& header, ErrorReport& report,
                   ProgramChain& chain, const std::function<void()>& first, const std::function<void()>& restart);

}  // namespace rvt
