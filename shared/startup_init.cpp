#include <cstdint>

#include "colour_scheme.h"
#include "console/video_mode.h"
#include "frame.h"

namespace rvt {

namespace {

constexpr std::uint16_t kClearWindowWords[22] = {0x8B55, 0xB8EC, 0x0600, 0x07B7, 0x768B, 0x8A0C, 0x8B2C, 0x0A76,
                                                 0x0C8A, 0x768B, 0x8A08, 0x8B34, 0x0676, 0x148A, 0xCDFE, 0xC9FE,
                                                 0xCEFE, 0xCAFE, 0x10CD, 0xCA5D, 0x0008, 0x0000};
constexpr const char* kHourLabels[24] = {"12", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11",
                                         "12", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11"};
constexpr const char* kDayNames[8] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                      "FRIDAY", "SATURDAY", "SUNDAY",    "SPECIAL DAY"};
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonthLengthTexts[12] = {"31", "28", "31", "30", "31", "30",
                                               "31", "31", "30", "31", "30", "31"};
constexpr double kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

void startupInitialisation(ProgramContext& program) {
    SharedState& s = program.state;
    auto& i = program.loopIndex;
    auto step = [&program](int n) { program.line = frameline::kStartupInitialisation + 10 * n; };

    // 1. Display kind; on a colour display the text mode, 80 columns and
    // 2 on 0; then the colour table (the integer copy is the caller's).
    step(1);
    setDisplayMode(s.displayMode, videoModeField());
    if (s.displayMode == kColourDisplay) {
        program.console.selectTextMode(0, 1);
        program.console.setScreenWidth(80);
        program.console.setColours(2, 0, 0);
    }
    loadColourTable(s.displayMode, s.colourTable, &i);

    step(2);
    s.formFeedText = "\x0C";
    step(3);
    s.blockGlyph = "\xDB";
    s.lineStrings[1] = std::string(80, '\xDB');
    s.lineStrings[2] = std::string(80, '\xCD');
    s.lineStrings[3] = std::string(80, '\xC4');
    s.lineStrings[4] = std::string(80, '\xAF');
    step(4);
    for (int w = 1; w <= 22; ++w) s.clearWindowCode[w] = static_cast<std::int16_t>(kClearWindowWords[w - 1]);
    step(5);
    for (i = 0; i <= 23; ++i) s.hourLabels[i] = kHourLabels[i];
    step(6);
    for (int d = 1; d <= 8; ++d) s.dayNames[d] = kDayNames[d - 1];
    step(7);
    for (i = 1; i <= 12; ++i) s.monthLengthValues[i] = static_cast<float>(kMonthLengths[i - 1]);
    step(8);
    for (i = 1; i <= 12; ++i) s.monthLengthTexts[i] = kMonthLengthTexts[i - 1];
    step(9);
    for (int m = 1; m <= 13; ++m) s.daysBeforeMonth[m] = kDaysBeforeMonth[m - 1];
    for (int m = 1; m <= 12; ++m) s.monthLengths[m] = static_cast<std::int16_t>(kMonthLengths[m - 1]);
    step(10);
    for (i = 1; i <= 12; ++i) s.monthNames[i] = kMonthNames[i - 1];
}

}  // namespace rvt
