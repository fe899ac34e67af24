// The suite's screens as the PC shows them, cell for cell, for every test
// that runs a program on a terminal: under the emulator alone and inside
// tmux and GNU screen.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "screen_expect.h"
#include "vterm_screen.h"

namespace rvt::test {

// The title screen of RVT.
struct TitleAttributes {
    const char* field;  // RVT_VIDEO_MODE
    std::uint8_t frame, band, label, value, block;
};
inline void PrintTo(const TitleAttributes& a, std::ostream* os) { *os << "RVT_VIDEO_MODE=" << a.field; }
inline constexpr TitleAttributes kTitleColour = {"2", 9, 48, 14, 79, 143};
inline constexpr TitleAttributes kTitleMono = {"3", 15, 112, 15, 112, 143};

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

// DSKPLAN: the keys file, the estimate and the error screen.
std::string keysRecord(const std::string& field1, const std::string& rest = std::string(70, ' '));
// A keys file with the counts of records 1 to 10.
std::string keysFile(const std::vector<std::string>& counts);
extern const std::vector<std::string> kSampleCounts;
extern const std::vector<std::array<std::string, 3>> kSampleFigures;  // count, size, diskettes of each file
extern const std::string kSampleTotals;

struct EstimateScheme {
    const char* field;  // RVT_VIDEO_MODE
    std::uint8_t cleared, rule, title, text, count, size, total;
};
inline void PrintTo(const EstimateScheme& s, std::ostream* os) { *os << "RVT_VIDEO_MODE=" << s.field; }
inline constexpr EstimateScheme kEstimateColour = {"2", 9, 9, 14, 14, 15, 15, 143};
inline constexpr EstimateScheme kEstimateMono = {"3", 15, 15, 15, 15, 7, 15, 143};

ExpectedScreen estimateScreen(const EstimateScheme& s, const std::vector<std::array<std::string, 3>>& figures,
                              const std::string& totals);
bool showsClosingPrompt(const VtermScreen& s);

// The error screen of a missing keys file on a colour display.
ExpectedScreen missingFileScreen();
bool showsErrorScreen(const VtermScreen& s);

}  // namespace rvt::test
