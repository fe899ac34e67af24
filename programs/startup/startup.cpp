// RVT: the start-up program of the store application. It records the
// release date and the command tail, loads the colour scheme of the display,
// shows the title screen and, on ENTER or SPACE (Quick Start), starts the
// main store program.

#include "console/video_mode.h"
#include "screenlib/direct_video.h"
#include "screenlib/glyphs.h"
#include "shared/colour_scheme.h"
#include "shared/key_choice.h"
#include "shared/program.h"

namespace {

constexpr char kReleaseDate[] = "Mar. 25, 1987";

std::string repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

// The title screen: a double frame round the title band, the version and the
// release date, and the prompt with its blinking block.
void drawTitleScreen(rvt::Console& console, const rvt::SharedState& record) {
    const auto& codes = record.colourCodes;
    // The title's attribute: the title colours on a colour display, pair 3's
    // attribute on a monochrome one.
    const int title = record.displayMode == rvt::kColourDisplay ? codes[30] : codes[23];

    rvt::drawDoubleFrame(console, 1, 15, 9, 50, codes[27], rvt::FrameInside::Blank);

    // The title band, 46 characters a row from column 17.
    const std::string blank = repeat(46, ' ');
    rvt::writeDirect(console, 0, blank, 2, 17, title);
    rvt::writeDirect(console, 0, repeat(11, ' ') + "RVT PLUS - REELVAULT PLUS" + repeat(10, ' '), 3, 17, title);
    rvt::writeDirect(console, 0, blank, 4, 17, title);
    rvt::writeDirect(console, 0, repeat(22, ' ') + "by" + repeat(22, ' '), 5, 17, title);
    rvt::writeDirect(console, 0, blank, 6, 17, title);
    rvt::writeDirect(console, 0, repeat(13, ' ') + "Quorvex Systems, Inc." + repeat(12, ' '), 7, 17, title);
    rvt::writeDirect(console, 0, blank, 8, 17, title);

    rvt::writeDirect(console, 0, "  Version: ", 23, 39, codes[21]);
    rvt::writeDirect(console, 0, " " + std::string(rvt::suiteVersion()) + " ", 23, 50, codes[23]);
    rvt::writeDirect(console, 0, repeat(9, ' ') + "Release Date: ", 23, 1, codes[21]);
    rvt::writeDirect(console, 0, std::string(" ") + kReleaseDate + " ", 23, 24, codes[23]);

    // The prompt and its blinking block.
    rvt::writeDirect(console, 0, "Press [ENTER] to continue or press [SPACE] for Quick Start...", 25, 1, codes[21]);
    rvt::writeDirect(console, 0, rvt::glyph::text(rvt::glyph::kFullBlock), 25, 62, codes[25]);
}

enum class TitleChoice { GiveUp, Start, QuickStart };

// ENTER or SPACE go on, ESC gives up; every other key changes nothing but
// the Quick Start flag, which it empties. The loop has nothing to do between
// keys, so it waits for each one on the terminal rather than asking again
// and again: waiting costs no CPU, and ESC ends the program as soon as the
// terminal's wait for a sequence after it has passed.
TitleChoice awaitTitleChoice(rvt::Console& console, rvt::SharedState& record) {
    static constexpr rvt::KeyChoice<TitleChoice> kKeys[] = {
        {rvt::kEscapeKey, TitleChoice::GiveUp},
        {rvt::kEnterKey, TitleChoice::Start},
        {rvt::kSpaceKey, TitleChoice::QuickStart},
    };
    auto& quickStart = record.slots[rvt::slot::kQuickStartFlag];
    const TitleChoice choice = rvt::awaitChoice(console, kKeys, [&] { quickStart = ""; });
    if (choice != TitleChoice::GiveUp) quickStart = choice == TitleChoice::QuickStart ? "S" : "";
    return choice;
}

int startup(rvt::Console& console, rvt::SharedState& record, rvt::ProgramChain& chain,
            const std::string& commandTail) {
    auto& slots = record.slots;

    // The release date, whatever the slot held.
    slots[rvt::slot::kReleaseDate] = kReleaseDate;

    // A black screen in the colours the program was started with.
    console.clearScreen();

    // The display kind is read before the command tail is stored and set
    // after it.
    const int field = console.videoModeField();

    // The command tail, unless a terminal start-up program stored one.
    if (slots[rvt::slot::kCommandTail].empty()) slots[rvt::slot::kCommandTail] = commandTail;

    rvt::setDisplayMode(record.displayMode, field);
    rvt::loadColourTable(record.displayMode, record.colourTable);
    rvt::copyColourCodes(record.colourTable, record.colourCodes);

    drawTitleScreen(console, record);
    if (awaitTitleChoice(console, record) == TitleChoice::GiveUp) {
        console.clearScreen();
        return 0;
    }

    // The wait bar over the prompt, while the main store program loads.
    const std::string dashes = repeat(5, rvt::glyph::kSingleHorizontal);
    rvt::writeDirect(console, 0, repeat(25, ' ') + dashes + " PLEASE WAIT " + dashes + repeat(25, ' '), 25, 1,
                     record.colourCodes[25]);
    chain.startProgram("VRMAIN.EXE", record, console);
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr rvt::ProgramHelp kHelp{
        "RVT", "[command tail]",
        "The start-up program of the store: shows the title screen in the colours of the\n"
        "display and starts the main store program VRMAIN.",
        "  ENTER     start VRMAIN\n"
        "  SPACE     start VRMAIN with Quick Start\n"
        "  ESC       clear the screen and end\n",
        "RVT(1)",
        {rvt::Setting::Terminal, rvt::Setting::VideoMode, rvt::Setting::NoColour, rvt::Setting::ColourTerm,
         rvt::Setting::Locale, rvt::ChainSetting::ProgramPath}};
    return rvt::runProgram("RVT", argc, argv, startup, kHelp);
}
