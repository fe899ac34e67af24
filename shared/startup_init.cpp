/*
 * Prepares the display and then fills the shared state's fixed tables and texts: rule lines, hour
 * and day labels, month lengths and names. The constants above the function are plain lists
 * counted from 0, and the function copies them into the state, mostly into entries counted from 1.
 * The display kind is settled first, because both the mode switch and the colour table depend on
 * it. The caller's loop counter is shared by reference, so its value outlives the call.
 */
#include "shared/startup_init.h"

#include "shared/colour_scheme.h"
#include "screenlib/glyphs.h"
#include "shared/runtime_error.h"

namespace rvt {

namespace {

constexpr std::uint16_t kClearWindowWords[22] = {0x8B55, 0xB8EC, 0x0600, 0x07B7, 0x768B, 0x8A0C, 0x8B2C, 0x0A76,
                                                 0x0C8A, 0x768B, 0x8A08, 0x8B34, 0x0676, 0x148A, 0xCDFE, 0xC9FE,
                                                 0xCEFE, 0xCAFE, 0x10CD, 0xCA5D, 0x0008, 0x0000};
// Indexed by the hour from 0 to 23, so 0 and 12 both give "12" and 13 gives " 1"; the leading
// space keeps each label two characters wide.
constexpr const char* kHourLabels[24] = {"12", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11",
                                         "12", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10", "11"};
constexpr const char* kDayNames[8] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                      "FRIDAY", "SATURDAY", "SUNDAY",    "SPECIAL DAY"};
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* kMonthLengthTexts[12] = {"31", "28", "31", "30", "31", "30",
                                               "31", "31", "30", "31", "30", "31"};
// Entry m - 1 holds the days before month m in a year of 365 days: March has 31 + 28 = 59. The
// thirteenth entry is the whole year.
constexpr double kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

}  // namespace

void startupInitialisation(Console& console, SharedState& record, std::int16_t& loopIndex) {
    ProgramLine line(kStartupInitialisationLine + 10);
    // Steps are ten lines apart: step(3) moves to the start line plus 30. Step 1 is the position
    // the line is constructed with.
    auto step = [&line](int n) { line.moveTo(kStartupInitialisationLine + 10 * n); };

    // The display kind; a colour display is set to its text mode of 80
    // columns in 2 on 0 before the colour table is loaded.
    setDisplayMode(record.displayMode, console.videoModeField());
    if (record.displayMode == kColourDisplay) {
        console.selectTextMode(0, 1);
        console.setScreenWidth(80);
        console.setColours(2, 0, 0);
    }
    loadColourTable(record.displayMode, record.colourTable, &loopIndex);

    step(2);
    record.formFeedText = "\f";
    step(3);
    record.blockGlyph = glyph::text(glyph::kFullBlock);
    // Entry 0 is not set here.
    record.lineStrings[1] = std::string(80, glyph::kFullBlock);
    record.lineStrings[2] = std::string(80, glyph::kDoubleHorizontal);
    record.lineStrings[3] = std::string(80, glyph::kSingleHorizontal);
    record.lineStrings[4] = std::string(80, glyph::kRightGuillemet);
    step(4);
    // Words above 0x7FFF turn negative in the signed entries but keep their bits: 0x8B55 is stored
    // as -29867.
    for (int w = 1; w <= 22; ++w) record.clearWindowCode[w] = static_cast<std::int16_t>(kClearWindowWords[w - 1]);
    // The hour labels, month lengths and month names are counted with the
    // program's loop counter, which the error screen shows.
    step(5);
    for (loopIndex = 0; loopIndex <= 23; ++loopIndex) record.hourLabels[loopIndex] = kHourLabels[loopIndex];
    step(6);
    for (int d = 1; d <= 8; ++d) record.dayNames[d] = kDayNames[d - 1];
    step(7);
    // The counter ends at 13, one past the last month.
    for (loopIndex = 1; loopIndex <= 12; ++loopIndex) {
        record.monthLengthValues[loopIndex] = static_cast<float>(kMonthLengths[loopIndex - 1]);
    }
    step(8);
    for (loopIndex = 1; loopIndex <= 12; ++loopIndex) {
        record.monthLengthTexts[loopIndex] = kMonthLengthTexts[loopIndex - 1];
    }
    step(9);
    // Local counters here leave the shared one at 13 from step 8.
    for (int m = 1; m <= 13; ++m) record.daysBeforeMonth[m] = kDaysBeforeMonth[m - 1];
    for (int m = 1; m <= 12; ++m) record.monthLengths[m] = static_cast<std::int16_t>(kMonthLengths[m - 1]);
    step(10);
    for (loopIndex = 1; loopIndex <= 12; ++loopIndex) record.monthNames[loopIndex] = kMonthNames[loopIndex - 1];
}

}  // namespace rvt
