// The suite's shared screen frame: the start-up initialisation with its
// calendar tables, the screen header, and the error screen.
#pragma once

#include <functional>

#include "program.h"

namespace rvt {

// Program lines of the shared routines, as a run-time error reports them.
namespace frameline {
inline constexpr int kStartupInitialisation = 50000;  // + 10 x step
inline constexpr int kHeader = 51000;                 // + 10 x step
inline constexpr int kErrorScreen = 52000;            // + 10 x step
}  // namespace frameline

// Display kind and colour scheme, rule lines, the clear-window routine and
// the calendar tables. Leaves `loopIndex` at 13.
void startupInitialisation(ProgramContext& program);

// Clears the screen, draws the rule lines on rows 1 and 22, the title and the
// date (and the page reference, where the screen has one). Reads
// `headerTitle`, `headerStyle`, `headerMode`, `headerTitleColumn`,
// `pageIndex`, `pageRefs`; resets `headerMode` and `headerTitleColumn`.
void drawHeader(ProgramContext& program);

// Runs `first` with the error screen armed: every run-time error then shows
// the error screen, and its ENTER or ESC go on with `restart`. Returns the
// program's exit status: 0 when `first` or `restart` ran to the end, 2 when
// the user ended the program on the error screen (the job was not done).
int armErrorScreen(ProgramContext& program, const std::function<void()>& first, const std::function<void()>& restart);

// What the user chose on the error screen.
enum class ErrorChoice {
    Resume,  // ENTER or ESC: go on at the program's restart line
    End,     // X: the screen is cleared and the program ends
};

// The error screen for a run-time error. D starts the look-up program and
// does not come back.
ErrorChoice errorScreen(ProgramContext& program, const RuntimeError& error);

// The standard text of a whole number without any blank.
std::string compactNumberText(long number);

}  // namespace rvt
