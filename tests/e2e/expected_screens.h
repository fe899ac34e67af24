// The suite's screens as the PC shows them, cell for cell, for every test
// that runs a program on a terminal: under the emulator alone and inside
// tmux and GNU screen. Each is kept as a file in tests/e2e/screens/.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "keys_file.h"
#include "screen_expect.h"
#include "vterm_screen.h"

namespace rvt::test {

// A screen kept in tests/e2e/screens/NAME.screen (its README says how),
// with the values of its fields other than the date.
ExpectedScreen screenFromFile(const std::string& name, const std::map<std::string, std::string>& values = {});

// The title screen of RVT.
struct TitleAttributes {
    const char* field;   // RVT_VIDEO_MODE
    const char* screen;  // its file
    std::uint8_t frame, band, label, value, block;
};
inline void PrintTo(const TitleAttributes& a, std::ostream* os) { *os << "RVT_VIDEO_MODE=" << a.field; }
inline constexpr TitleAttributes kTitleColour = {"2", "title-colour", 9, 48, 14, 79, 143};
inline constexpr TitleAttributes kTitleMono = {"3", "title-mono", 15, 112, 15, 112, 143};

ExpectedScreen titleScreen(const TitleAttributes& a);
bool showsTitlePrompt(const VtermScreen& s);
// The title screen of a colour display with the wait bar over the prompt.
ExpectedScreen waitBarScreen();

// The warning screen of RVT2 ... RVT6.
ExpectedScreen warningScreen(char digit);
bool showsWarning(const VtermScreen& s);

// MENUCARD's menus, painted over a screen that shows what the shell drew
// before: the cells the menu does not write keep it, in the terminal's own
// colours.
inline constexpr const char* kDrawnBeforeTheMenu = "\x1b[17;50HQ\x1b[2;68HL\x1b[2;79HR\x1b[4;2HM\x1b[24;1H";
ExpectedScreen menuScreen(bool backUp, std::uint8_t text, std::uint8_t frame);

// The screen as a terminal shows it from its line-drawing set, where a
// program may not send the glyphs themselves (a locale other than UTF-8):
// the double lines as the single ones.
ExpectedScreen inSingleLines(ExpectedScreen screen);

// DSKPLAN: the estimate of the sample counts (keys_file.h) and the error screen.
extern const std::string kSampleTotals;

struct EstimateScheme {
    const char* field;   // RVT_VIDEO_MODE
    const char* screen;  // its file
};
inline void PrintTo(const EstimateScheme& s, std::ostream* os) { *os << "RVT_VIDEO_MODE=" << s.field; }
inline constexpr EstimateScheme kEstimateColour = {"2", "estimate-colour"};
inline constexpr EstimateScheme kEstimateMono = {"3", "estimate-mono"};

ExpectedScreen estimateScreen(const EstimateScheme& s);
bool showsClosingPrompt(const VtermScreen& s);

// The error screen of a missing keys file on a colour display.
ExpectedScreen missingFileScreen();
bool showsErrorScreen(const VtermScreen& s);

}  // namespace rvt::test
