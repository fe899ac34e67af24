// RVT2 to RVT6: the start-up program of shop terminals 2 to 6. It warns that
// the host must already be at its main menu, waits for ENTER, marks the
// record as a terminal run with this terminal's number and starts RVT.

#include "screenlib/glyphs.h"
#include "shared/key_choice.h"
#include "shared/program.h"

#ifndef RVT_TERMINAL_DIGIT
#error "RVT_TERMINAL_DIGIT names the terminal this program is built for"
#endif

namespace {

constexpr char kDigit = RVT_TERMINAL_DIGIT;
constexpr char kProgramName[] = {'R', 'V', 'T', kDigit, '\0'};

int terminalStartup(rvt::Console& console, rvt::SharedState& record, rvt::ProgramChain& chain,
                    const std::string& commandTail) {
    auto& slots = record.slots;

    // A black screen, the cursor hidden at the top.
    console.clearScreen();
    console.setCursor(1, 1, 0);

    // This program's command tail always goes into the record.
    slots[rvt::slot::kCommandTail] = commandTail;

    // The title line, the terminal's number in reverse.
    console.setColours(14);
    console.setCursor(5, 19);
    console.writeText("REELVAULT PLUS - TERMINAL ");
    console.setColours(0, 7);
    console.writeText(std::string(" #") + kDigit + " ");
    console.setColours(14, 0);
    console.writeLine(" EXECUTION");

    // The warning, blinking.
    console.setColours(31);
    console.writeLine();
    console.writeLine("WARNING!");
    console.setColours(14);
    console.writeLine();

    console.writeLine("This terminal should only be started AFTER the HOST COMPUTER (Terminal #1) has");
    console.writeLine("proceeded to the MAIN MENU.");
    console.writeLine();
    console.writeText("Press [ENTER] when ready to proceed...");

    // A blinking block stands in for the hidden cursor.
    console.setColours(31);
    console.writeText(rvt::glyph::text(rvt::glyph::kFullBlock));
    console.setColours(7);

    // ENTER goes on, ESC gives up; every other key is ignored.
    enum class Choice { GiveUp, Proceed };
    static constexpr rvt::KeyChoice<Choice> kKeys[] = {{rvt::kEscapeKey, Choice::GiveUp},
                                                       {rvt::kEnterKey, Choice::Proceed}};
    if (rvt::awaitChoice(console, kKeys) == Choice::GiveUp) return 0;

    // The record marked as this terminal's, for RVT.
    slots[rvt::slot::kTerminalMarker] = "T";
    slots[rvt::slot::kTerminalDigit] = std::string(1, kDigit);
    chain.startProgram("RVT.EXE", record, console);
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr rvt::ProgramHelp kHelp{
        kProgramName, "[command tail]",
        "The start-up program of a shop terminal: warns that the host must be at its main\n"
        "menu, then marks the record as this terminal's and starts RVT.",
        "  ENTER     mark the record as this terminal's and start RVT\n"
        "  ESC       end, with the warning left on the screen\n",
        "RVT2(1)",
        {rvt::Setting::Terminal, rvt::Setting::VideoMode, rvt::Setting::NoColour, rvt::Setting::ColourTerm,
         rvt::Setting::Locale, rvt::ChainSetting::ProgramPath}};
    return rvt::runProgram(kProgramName, argc, argv, terminalStartup, kHelp);
}
