// MENUCARD: paints one of the batch front end's two menus over whatever the
// screen shows (the systems menu, or with the command tail "BU" the back-up
// and utilities menu) and ends with the cursor on the frame's bottom line,
// where the shell's prompt then appears. It takes no part in the hand-over.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screenlib/direct_video.h"
#include "screenlib/glyphs.h"
#include "shared/colour_scheme.h"
#include "shared/program.h"

namespace {

struct MenuLine {
    int row;
    int column;
    const char* text;
};

constexpr MenuLine kSystemsMenu[] = {
    {2, 2, " SYSTEMS MENU  Q.V.X. - Reelvault Plus"},
    {5, 4, " P - LOAD PRINT BUFFER"},
    {6, 4, "SP - STOP PRINT BUFFER"},
    {8, 4, " N - NEW DAY file set-up routine for multi-user systems"},
    {10, 4, "T1 - Run RVT+ from TERMINAL #1"},
    {11, 4, "T2 - Run RVT+ from TERMINAL #2"},
    {12, 4, "T3 - Run RVT+ from TERMINAL #3"},
    {10, 43, "T4 - Run RVT+ from TERMINAL #4"},
    {11, 43, "T5 - Run RVT+ from TERMINAL #5"},
    {12, 43, "T6 - Run RVT+ from TERMINAL #6"},
    {14, 4, "BU - RVT+ BACKUP and RESTORE MENU"},
    {16, 4, " Q - Quit RVT+"},
    {20, 4, "Enter your selection at the DOS prompt (C>, D>, etc.)"},
};

constexpr MenuLine kBackUpMenu[] = {
    {2, 2, " SYSTEM BACK-UP & UTILITIES MENU  Q.V.X. -  RVT Plus"},
    {5, 3, " 2 - FORMAT a new diskette in Drive A"},
    {7, 3, " 3 - BACKUP data files to formatted diskettes in drive A"},
    {8, 3, " 4 - RESTORE backed-up data files from diskettes in drive A"},
    {10, 3, " 5 - COMPRESS and then BACK-UP data files to formatted diskettes in drive A"},
    {11, 3, " 6 - RESTORE and then EXPAND backed-up data files from diskettes in drive A"},
    {13, 3, " 7 - BACK UP DAILY INVOICE FILES and DO remove them from the hard drive"},
    {14, 3, " 8 - BACK UP DAILY INVOICE FILES but do NOT remove them from the hard drive"},
    {15, 3, " 9 - RESTORE daily invoice files from diskettes in drive A to the hard drive"},
    {16, 3, "20 - REMOVE DAILY INVOICE FILES WITHOUT backup or checking for items out"},
    {18, 3, " D - DIRECTORY of diskette in Drive A"},
    {19, 3, " C - DIAGNOSTIC CHECK of hard drive"},
    {20, 3, " M - Return to Systems Menu"},
};

int menuCard(rvt::Console& console, rvt::SharedState&, rvt::ProgramChain&, const std::string& commandTail) {
    // The colour scheme on the program's own copies.
    rvt::Text displayMode;
    std::array<float, 61> colourTable{};
    std::array<std::int16_t, 61> colourCodes{};
    rvt::setUpColourScheme({displayMode, colourTable, colourCodes}, console.videoModeField());
    const int text = colourCodes[21];
    const int frame = colourCodes[23];
    auto put = [&](int row, int column, std::string_view s, int attribute) {
        rvt::writeDirect(console, 0, s, row, column, attribute);
    };

    // The frame over whatever the screen shows, with the title row divided
    // off and the date's compartment at its right end.
    rvt::drawDoubleFrame(console, 1, 1, 22, 80, frame, rvt::FrameInside::Kept);
    put(3, 1, rvt::glyph::text(rvt::glyph::kDoubleTeeRight), frame);
    put(3, 2, std::string(78, rvt::glyph::kDoubleHorizontal), frame);
    put(3, 80, rvt::glyph::text(rvt::glyph::kDoubleTeeLeft), frame);
    put(1, 67, rvt::glyph::text(rvt::glyph::kDoubleTeeDown), frame);
    put(2, 67, rvt::glyph::text(rvt::glyph::kDoubleVertical), frame);
    put(3, 67, rvt::glyph::text(rvt::glyph::kDoubleTeeUp), frame);
    put(2, 69, console.readDateText(), text);

    // The menu the command tail asks for.
    if (commandTail == "BU") {
        for (const auto& line : kBackUpMenu) put(line.row, line.column, line.text, text);
    } else {
        for (const auto& line : kSystemsMenu) put(line.row, line.column, line.text, text);
    }

    // The shell goes on from the frame's bottom line.
    console.setCursor(22, 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr rvt::ProgramHelp kHelp{
        "MENUCARD", "[BU]",
        "Paints the systems menu of the batch front end, or with the tail BU the back-up\n"
        "and utilities menu, and leaves the cursor on the frame's bottom line.",
        "",
        "MENUCARD(1)",
        // The screen's settings alone: it plays no tune and starts nothing.
        {rvt::Setting::Terminal, rvt::Setting::VideoMode, rvt::Setting::NoColour, rvt::Setting::ColourTerm,
         rvt::Setting::Locale}};
    return rvt::runProgram("MENUCARD", argc, argv, menuCard, kHelp, rvt::RecordSource::Fresh);
}
