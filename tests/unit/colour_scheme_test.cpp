// Display-mode detection and the colour scheme.

#include <gtest/gtest.h>

#include "shared/runtime_error.h"
#include "console/program_end.h"
#include "console/video_mode.h"
#include "shared/colour_scheme.h"

namespace rvt {
namespace {

// One row of the table the parameterised test runs through. The field is applied over the
// inherited mode, the resulting mode picks the colour table, and `attributes` holds what entries
// 21 to 29 of that table must then be.
struct SchemeCase {
    int field;
    const char* inherited;  // displayMode left by an earlier program
    const char* mode;       // displayMode afterwards
    std::array<int, 9> attributes;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SchemeCase; without it a failing case is printed as raw bytes.
void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << "field " << c.field << " after displayMode \"" << c.inherited << '"';
}

// The instantiation registers its cases as Fields/Scheme, which keeps them apart from the plain
// tests named Scheme further down.
class Scheme : public ::testing::TestWithParam<SchemeCase> {};

constexpr std::array<int, 9> kColour = {14, 15, 79, 207, 143, 158, 9, 15, 3};
constexpr std::array<int, 9> kMono = {15, 7, 112, 240, 143, 9, 15, 15, 15};

TEST_P(Scheme, DisplayModeAttributesAndCodes) {
    const SchemeCase& c = GetParam();
    SharedState s;
    s.displayMode = c.inherited;
    // The inherited mode must be in place before this call, since field 0 leaves it as it is:
    // "GRAPHICS/COLOR" stays and still selects the colour scheme.
    setDisplayMode(s.displayMode, c.field);
    loadColourTable(s.displayMode, s.colourTable);
    copyColourCodes(s.colourTable, s.colourCodes);
    EXPECT_EQ(s.displayMode, c.mode);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(s.colourTable[21 + k], c.attributes[k]) << "entry " << 21 + k;
    EXPECT_EQ(s.colourTable[30], 48);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(s.colourCodes[i], s.colourTable[i]) << "entry " << i;
    EXPECT_EQ(s.colourTable[19], 0);
    EXPECT_EQ(s.colourTable[31], 0);
    EXPECT_EQ(s.colourCodes[31], 0) << "entries past 30 are not copied";
}

// Fields 1 and 3 both give monochrome and 2 gives colour, whatever was inherited. With field 0 an
// empty or lower-case mode is kept but loads the monochrome attributes, because the comparison is
// exact.
INSTANTIATE_TEST_SUITE_P(
    Fields, Scheme,
    ::testing::Values(SchemeCase{2, "", "GRAPHICS/COLOR", kColour}, SchemeCase{3, "", "MONOCHROME", kMono},
                      SchemeCase{1, "", "MONOCHROME", kMono}, SchemeCase{0, "", "", kMono},
                      SchemeCase{0, "GRAPHICS/COLOR", "GRAPHICS/COLOR", kColour},
                      SchemeCase{0, "graphics/color", "graphics/color", kMono},
                      SchemeCase{3, "GRAPHICS/COLOR", "MONOCHROME", kMono},
                      SchemeCase{2, "MONOCHROME", "GRAPHICS/COLOR", kColour}));

TEST(Scheme, PairSixCarriesItsBackgroundIntoTheBlinkBit) {
    std::array<float, 61> table{};
    loadColourTable(kColourDisplay, table);
    EXPECT_EQ(table[11], 14);
    EXPECT_EQ(table[12], 9);
    // The background is multiplied by 16 without being cut to three bits: 14 + 9 * 16 = 158. Cut
    // to three bits, 9 would become 1 and give 14 + 16 = 30.
    EXPECT_EQ(table[26], 158) << "14 on 9 is 158, not 30";
}

TEST(Scheme, CodesRoundToTheNearestInteger) {
    std::array<float, 61> table{};
    std::array<std::int16_t, 61> codes{};
    table[1] = 14.4f;
    // Halves go away from zero: 14.5 becomes 15 and -2.5 becomes -3, where rounding to even would
    // give 14 and -2.
    table[2] = 14.5f;
    table[3] = -2.5f;
    table[19] = 7.0f;
    copyColourCodes(table, codes);
    EXPECT_EQ(codes[1], 14);
    EXPECT_EQ(codes[2], 15);
    EXPECT_EQ(codes[3], -3);
    EXPECT_EQ(codes[19], 7) << "entries 19 and 20 are copied as found";
    // A code is a 16-bit integer of at most 32767, so 40000 has to raise an error instead of
    // wrapping round.
    table[5] = 40000.0f;
    EXPECT_THROW(copyColourCodes(table, codes), RuntimeError);
}

TEST(VideoModeField, SettingNoColorAndTheTerminalsColours) {
    struct Case {
        const char* setting;
        const char* noColor;
        const char* term;
        std::optional<int> colours;
        int field;
    };
    // The order of precedence: a setting wins over everything, then a non-empty noColor gives 3,
    // then the terminal decides. No terminal name, an empty one or "dumb" gives 3, as do 0 or 2
    // colours; 8 colours give 2, and so does a named terminal whose count is unknown.
    const Case cases[] = {
        {"0", nullptr, "xterm", 8, 0},        {"1", nullptr, "xterm", 8, 1},
        {"2", "1", nullptr, std::nullopt, 2}, {"3", nullptr, "xterm", 256, 3},
        {nullptr, "1", "xterm", 256, 3},      {nullptr, "", "xterm", 256, 2},
        {nullptr, nullptr, nullptr, std::nullopt, 3}, {nullptr, nullptr, "dumb", std::nullopt, 3},
        {nullptr, nullptr, "", std::nullopt, 3},      {nullptr, nullptr, "vt100", 0, 3},
        {nullptr, nullptr, "xterm-mono", 2, 3},       {nullptr, nullptr, "xterm", 8, 2},
        {nullptr, nullptr, "unknown-term", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(videoModeFieldFrom(c.setting, c.noColor, c.term, c.colours), c.field)
            << (c.setting ? c.setting : "-") << " " << (c.noColor ? c.noColor : "-") << " " << (c.term ? c.term : "-");
    }
    // A setting must be exactly one digit from 0 to 3. An empty one is refused, whereas an empty
    // noColor counts as not set.
    for (const char* bad : {"4", "-1", "", "2 ", "colour", "22"}) {
        EXPECT_THROW(videoModeFieldFrom(bad, nullptr, "xterm", 8), ProgramEnd) << bad;
    }
}

TEST(VideoModeField, TerminfoEntriesAreRead) {
    EXPECT_EQ(terminfoColours("xterm-256color"), 256);
    EXPECT_EQ(terminfoColours("xterm"), 8);
    // An entry without colours gives 0, a missing entry gives nothing. The difference matters to
    // videoModeFieldFrom, which turns 0 into field 3 but an unknown count into field 2.
    EXPECT_EQ(terminfoColours("vt100"), 0);
    EXPECT_EQ(terminfoColours("no-such-terminal-type"), std::nullopt);
    EXPECT_EQ(terminfoColours("../../etc/passwd"), std::nullopt);
}

}  // namespace
}  // namespace rvt
