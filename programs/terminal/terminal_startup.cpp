// RVT2 to RVT6: the start-up program of shop terminals 2 to 6. It warns that
// the host must already be at its main menu, waits for ENTER, marks the
// record as a terminal run with this terminal's number and starts RVT.

#include "shared/program.h"

#ifndef RVT_TERMINAL_DIGIT
#error "RVT_TERMINAL_DIGIT names the terminal this program is built for"
#endif

namespace {

constexpr char kDigit = RVT_TERMINAL_DIGIT;
constexpr char kProgramName[] = {'R', 'V', 'T', kDigit, '\0'};

void terminalStartup(rvt::ProgramContext& program) {
    auto& console = program.console;
    auto& slots = program.state.slots;

    // 1. A black screen, the cursor hidden at the top.
    console.clearScreen();
    console.setCursor(1, 1, 0);

    // 2. This program's command tail always goes into slot 63.
    slots[rvt::slot::kCommandTail] = program.commandTail;

    // 3. Title line.
    console.setColours(14);
    console.setCursor(5, 19);
    console.writeText("REELVAULT PLUS - TERMINAL ", false);
    console.setColours(0, 7);
    console.writeText(std::string(" #") + kDigit + " ", false);
    console.setColours(14, 0);
    console.writeText(" EXECUTION", true);

    // 4. The warning.
    console.setColours(31);
    console.writeText("", true);
    console.writeText("WARNING!", true);
    console.setColours(14);
    console.writeText("", true);

    // 5. What the operator must know.
    console.writeText("This terminal should only be started AFTER the HOST COMPUTER (Terminal #1) has", true);
    console.writeText("proceeded to the MAIN MENU.", true);
    console.writeText("", true);
    console.writeText("Press [ENTER] when ready to proceed...", false);

    // 6. A blinking block stands in for the hidden cursor.
    console.setColours(31);
    console.writeText("\xDB", false);
    console.setColours(7);

    // 7. ENTER goes on, ESC gives up; every other key is ignored.
    for (;;) {
        const std::string key = console.readKey();
        if (key == "\x1b") return;
        if (key == "\r") break;
    }

    // 8. Mark the record as this terminal's and start RVT.
    slots[rvt::slot::kTerminalMarker] = "T";
    slots[rvt::slot::kTerminalDigit] = std::string(1, kDigit);
    rvt::startProgram(program, "RVT.EXE");
}

}  // namespace

int main(int argc, char** argv) { return rvt::runProgram(kProgramName, argc, argv, terminalStartup); }
