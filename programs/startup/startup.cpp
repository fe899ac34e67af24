// RVT: the start-up program of the store application. It records the
// release date and the command tail, loads the colour scheme of the display,
// shows the title screen and, on ENTER or SPACE (Quick Start), starts the
// main store program.

#include "console/video_mode.h"
#include "screenlib/direct_video.h"
#include "shared/colour_scheme.h"
#include "shared/program.h"

namespace {

constexpr char kVersion[] = "4.10";
constexpr char kReleaseDate[] = "Mar. 25, 1987";

std::string repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

// A double-line frame, blank inside, all in colour code 27.
void drawDoubleBox(rvt::ProgramContext& program, int top, int left, int height, int width) {
    auto& console = program.console;
    const int frame = program.state.colourCodes[27];
    rvt::writeDirect(console, 0, repeat(width, '\xCD'), top, left, frame);
    rvt::writeDirect(console, 0, "\xC9", top, left, frame);
    rvt::writeDirect(console, 0, "\xBB", top, left + width - 1, frame);
    for (int j = 1; j <= height - 2; ++j) {
        rvt::writeDirect(console, 0, "\xBA" + repeat(width - 2, ' ') + "\xBA", top + j, left, frame);
    }
    rvt::writeDirect(console, 0, repeat(width, '\xCD'), top + height - 1, left, frame);
    rvt::writeDirect(console, 0, "\xC8", top + height - 1, left, frame);
    rvt::writeDirect(console, 0, "\xBC", top + height - 1, left + width - 1, frame);
}

void startup(rvt::ProgramContext& program) {
    auto& console = program.console;
    auto& state = program.state;
    auto& slots = state.slots;
    const auto& codes = state.colourCodes;

    // 1. The release date, whatever the slot held.
    slots[rvt::slot::kReleaseDate] = kReleaseDate;

    // 2. A black screen in the colours the program was started with.
    console.clearScreen();

    // 3. Display kind, part one.
    const int field = rvt::videoModeField();

    // 4. The command tail, unless a terminal start-up program stored one.
    if (slots[rvt::slot::kCommandTail].empty()) slots[rvt::slot::kCommandTail] = program.commandTail;

    // 5. Display kind, part two, and the colour scheme.
    rvt::setDisplayMode(state.displayMode, field);
    rvt::loadColourTable(state.displayMode, state.colourTable);
    rvt::copyColourCodes(state.colourTable, state.colourCodes);

    // 6. The title attribute.
    const int title = state.displayMode == rvt::kColourDisplay ? codes[30] : codes[23];

    // 7. The frame.
    drawDoubleBox(program, 1, 15, 9, 50);

    // 8. The title band, 46 characters a row from column 17.
    const std::string blank = repeat(46, ' ');
    rvt::writeDirect(console, 0, blank, 2, 17, title);
    rvt::writeDirect(console, 0, repeat(11, ' ') + "RVT PLUS - REELVAULT PLUS" + repeat(10, ' '), 3, 17, title);
    rvt::writeDirect(console, 0, blank, 4, 17, title);
    rvt::writeDirect(console, 0, repeat(22, ' ') + "by" + repeat(22, ' '), 5, 17, title);
    rvt::writeDirect(console, 0, blank, 6, 17, title);
    rvt::writeDirect(console, 0, repeat(13, ' ') + "Quorvex Systems, Inc." + repeat(12, ' '), 7, 17, title);
    rvt::writeDirect(console, 0, blank, 8, 17, title);

    // 9. Version.
    rvt::writeDirect(console, 0, "  Version: ", 23, 39, codes[21]);
    rvt::writeDirect(console, 0, std::string(" ") + kVersion + " ", 23, 50, codes[23]);

    // 10. Release date.
    rvt::writeDirect(console, 0, repeat(9, ' ') + "Release Date: ", 23, 1, codes[21]);
    rvt::writeDirect(console, 0, std::string(" ") + kReleaseDate + " ", 23, 24, codes[23]);

    // 11. The prompt and its blinking block.
    rvt::writeDirect(console, 0, "Press [ENTER] to continue or press [SPACE] for Quick Start...", 25, 1, codes[21]);
    rvt::writeDirect(console, 0, "\xDB", 25, 62, codes[25]);

    // 12. ENTER or SPACE go on, ESC gives up; other keys change nothing but
    // slot 31.
    for (;;) {
        const std::string key = console.pollKey();
        if (key.empty()) continue;
        if (key == "\x1b") {
            console.clearScreen();
            return;
        }
        slots[rvt::slot::kQuickStartFlag] = key == " " ? "S" : "";
        if (key == "\r" || key == " ") break;
    }

    // 13. The wait bar over the prompt.
    rvt::writeDirect(console, 0, repeat(25, ' ') + repeat(5, '\xC4') + " PLEASE WAIT " + repeat(5, '\xC4') + repeat(25, ' '),
                     25, 1, codes[25]);

    // 14. The main store program.
    rvt::startProgram(program, "VRMAIN.EXE");
}

}  // namespace

int main(int argc, char** argv) { return rvt::runProgram("RVT", argc, argv, startup); }
