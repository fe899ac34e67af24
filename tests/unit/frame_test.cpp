// The shared screen frame on an in-memory screen: start-up tables, the
// screen header and the error screen.

#include <gtest/gtest.h>

#include <sstream>

#include "console/cp437.h"
#include "shared/colour_scheme.h"
#include "shared/file_errors.h"
#include "shared/frame.h"

namespace rvt {
namespace {

std::string row(const Console& c, int r, int from = 1, int to = 80) {
    std::string s;
    for (int col = from; col <= to; ++col) s += static_cast<char>(c.state().character(r, col));
    return s;
}

// A program context as the estimator has it after its start-up steps.
void preparedLikeTheEstimator(ProgramContext& p) {
    for (int i = 1; i <= 16; ++i) p.state.colourTable[i] = i % 2 ? 15.0f : 0.0f;
    copyColourCodes(p.state.colourTable, p.state.colourCodes);
    startupInitialisation(p);
    p.programName = "DSKPLAN.EXE";
}

TEST(StartupInitialisation, FillsEveryTableAndLeavesLoopIndexAt13) {
    ProgramContext p;
    startupInitialisation(p);
    const SharedState& s = p.state;
    EXPECT_EQ(p.loopIndex, 13);
    EXPECT_EQ(s.formFeedText, "\x0C");
    EXPECT_EQ(s.blockGlyph, "\xDB");
    EXPECT_EQ(s.lineStrings[1], std::string(80, '\xDB'));
    EXPECT_EQ(s.lineStrings[2], std::string(80, '\xCD'));
    EXPECT_EQ(s.lineStrings[3], std::string(80, '\xC4'));
    EXPECT_EQ(s.lineStrings[4], std::string(80, '\xAF'));
    EXPECT_TRUE(s.lineStrings[0].empty());
    EXPECT_TRUE(s.lineStrings[5].empty());
    EXPECT_EQ(s.clearWindowCode[1], -29867);
    EXPECT_EQ(static_cast<std::uint16_t>(s.clearWindowCode[15]), 0xCDFE);
    EXPECT_EQ(s.clearWindowCode[22], 0);
    EXPECT_EQ(s.clearWindowCode[0], 0);
    EXPECT_EQ(s.hourLabels[0], "12");
    EXPECT_EQ(s.hourLabels[9], " 9");
    EXPECT_EQ(s.hourLabels[12], "12");
    EXPECT_EQ(s.hourLabels[13], " 1");
    EXPECT_EQ(s.hourLabels[23], "11");
    EXPECT_TRUE(s.hourLabels[24].empty());
    EXPECT_EQ(s.dayNames[1], "MONDAY");
    EXPECT_EQ(s.dayNames[8], "SPECIAL DAY");
    EXPECT_TRUE(s.dayNames[0].empty());
    EXPECT_EQ(s.daysBeforeMonth[1], 0.0);
    EXPECT_EQ(s.daysBeforeMonth[3], 59.0);
    EXPECT_EQ(s.daysBeforeMonth[13], 365.0);
    EXPECT_EQ(s.monthLengths[2], 28);
    EXPECT_EQ(s.monthLengthValues[12], 31.0f);
    EXPECT_EQ(s.monthLengthTexts[2], "28");
    EXPECT_EQ(s.monthNames[1], "JAN");
    EXPECT_EQ(s.monthNames[12], "DEC");
    EXPECT_TRUE(s.monthNames[0].empty());
}

TEST(StartupInitialisation, LeavesTheIntegerCopyAlone) {
    ProgramContext p;
    p.state.colourCodes[21] = 99;
    startupInitialisation(p);
    EXPECT_EQ(p.state.colourCodes[21], 99);
    EXPECT_EQ(p.state.colourTable[30], 48);
}

class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        p.state.displayMode = kColourDisplay;
        loadColourTable(p.state.displayMode, p.state.colourTable);
        p.state.lineStrings[1] = std::string(80, '\xDB');
        p.state.lineStrings[2] = std::string(80, '\xCD');
        p.state.lineStrings[3] = std::string(80, '\xC4');
        p.headerTitle = "DISKETTES REQUIRED FOR BACKUP";
        p.headerStyle = 2;
        date = p.console.readDateText();
    }
    ProgramContext p;
    std::string date;
};

TEST_F(HeaderTest, FullHeaderClearsDrawsRulesTitleAndDate) {
    p.console.setCursor(10, 10);
    p.console.writeText("old", false);
    drawHeader(p);
    const Console& c = p.console;
    EXPECT_EQ(row(c, 1, 1, 6), std::string(6, '\xCD'));
    EXPECT_EQ(row(c, 1, 7, 39), "  DISKETTES REQUIRED FOR BACKUP  ");
    EXPECT_EQ(row(c, 1, 40, 60), std::string(21, '\xCD'));
    EXPECT_EQ(row(c, 1, 61, 74), "  " + date + "  ");
    EXPECT_EQ(row(c, 22), std::string(80, '\xCD'));
    EXPECT_EQ(c.state().attribute(1, 1), 9);
    EXPECT_EQ(c.state().attribute(1, 7), 14);
    EXPECT_EQ(c.state().attribute(1, 74), 14);
    EXPECT_EQ(c.state().attribute(22, 80), 9);
    EXPECT_EQ(row(c, 10, 10, 12), "   ");
    EXPECT_EQ(c.state().attribute(10, 10), 9) << "cleared in pair 7";
    EXPECT_EQ(c.state().row, 3);
    EXPECT_EQ(c.state().column, 1);
    EXPECT_EQ(c.state().foreground, 15);
    EXPECT_EQ(c.state().background, 0);
    EXPECT_EQ(p.headerMode, 0);
    EXPECT_EQ(p.headerTitleColumn, 0);
}

TEST_F(HeaderTest, StylesColumnAndPageReference) {
    p.headerStyle = 3;
    p.headerTitleColumn = 20;
    p.pageRefs[0] = 12;
    drawHeader(p);
    EXPECT_EQ(row(p.console, 1, 1, 19), std::string(19, '\xC4'));
    EXPECT_EQ(row(p.console, 1, 20, 22), "  D");
    EXPECT_EQ(row(p.console, 22, 56, 71), "  Page Ref: 12  ");
    EXPECT_EQ(row(p.console, 22, 72, 80), std::string(9, '\xC4'));
    EXPECT_EQ(p.console.state().attribute(22, 60), 9) << "page reference in pair 7";
    drawHeader(p);
    EXPECT_EQ(row(p.console, 1, 7, 9), "  D") << "the column is reset after each call";

    p.headerStyle = 0;
    p.pageRefs[0] = 0;
    drawHeader(p);
    EXPECT_EQ(row(p.console, 1, 1, 6), "      ") << "style 0 draws no rules";
    EXPECT_EQ(row(p.console, 22), std::string(80, ' '));
    EXPECT_EQ(row(p.console, 1, 7, 9), "  D");
}

TEST_F(HeaderTest, ModeOneWritesTheTitleLineOnly) {
    drawHeader(p);
    p.console.setCursor(10, 1);
    p.console.writeText("kept", false);
    p.headerMode = 1;
    p.headerTitle = "SECOND";
    drawHeader(p);
    EXPECT_EQ(row(p.console, 10, 1, 4), "kept");
    EXPECT_EQ(row(p.console, 22, 7, 16), "  SECOND  ") << "the title row is the last direct write's row";
    EXPECT_EQ(p.headerMode, 0);
}

TEST_F(HeaderTest, BadIndexesAreError9) {
    for (float style : {-1.0f, 6.0f, 5.6f}) {
        ProgramContext q;
        q.headerStyle = style;
        try {
            drawHeader(q);
            ADD_FAILURE() << "style " << style;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 9);
        }
    }
    p.pageIndex = 11;
    try {
        drawHeader(p);
        ADD_FAILURE() << "page index 11";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 9);
    }
}

class ErrorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        preparedLikeTheEstimator(p);
        p.currentFileName = "KEYS.FIL";
        date = p.console.readDateText();
    }
    ProgramContext p;
    std::string date;
};

TEST_F(ErrorScreenTest, FileNotFoundWithCounters13And0) {
    p.console.queueKeys("\r");
    const ErrorChoice choice = errorScreen(p, RuntimeError(53, "", 171));
    EXPECT_EQ(choice, ErrorChoice::Resume);
    const Console& c = p.console;
    EXPECT_EQ(row(c, 1), std::string(6, '\xC4') + "  ERROR DETECTED  " + std::string(36, '\xC4') + "  " + date + "  " +
                             std::string(6, '\xC4'));
    EXPECT_EQ(row(c, 3, 1, 25), "           ERROR NUMBER: ");
    EXPECT_EQ(row(c, 3, 26, 34), " 53/13/0 ");
    EXPECT_EQ(row(c, 3, 35, 36), "  ");
    EXPECT_EQ(row(c, 3, 37, 63), " FILE NOT FOUND - KEYS.FIL ");
    EXPECT_EQ(row(c, 5, 1, 31), "         ON LINE NUMBER:  171  ");
    EXPECT_EQ(row(c, 7, 1, 39), "             IN PROGRAM:  DSKPLAN.EXE  ");
    EXPECT_EQ(row(c, 10, 1, 75), "Record the above information and refer to your user's manual (Appendix F). ");
    EXPECT_EQ(row(c, 12, 1, 26), "Press [ENTER] to reset...\xDB");
    EXPECT_EQ(row(c, 22), std::string(80, '\xC4'));
    EXPECT_EQ(row(c, 23, 1, 75), "Note:  If you can't reset from this error by pressing [ENTER], press [X] to");
    EXPECT_EQ(row(c, 24, 1, 21), "re-start the program.");
    EXPECT_EQ(p.currentFileName, "KEYS.FIL ");
    // Colours: the header's from the colour table, the rest from the codes
    // taken before the scheme was loaded (15 on 0).
    const auto attribute = [&](int r, int col) { return c.state().attribute(r, col); };
    EXPECT_EQ(attribute(3, 1), 15);
    EXPECT_EQ(attribute(3, 30), 15);
    EXPECT_EQ(attribute(12, 26), 15);
    EXPECT_EQ(attribute(4, 40), p.state.colourTable[13] + 16 * p.state.colourTable[14]) << "cleared in pair 7";
    EXPECT_EQ(c.state().foreground, 15);
    ASSERT_TRUE(c.lastTune().has_value());
    EXPECT_EQ(c.lastTune()->notes.size(), 2u);
}

TEST_F(ErrorScreenTest, UnknownNumberNegativeCounterAndWrongKeys) {
    p.loopIndex = -5;
    p.state.wrongKeyText = "?";
    p.state.soundSetting = "OFF";
    p.console.queueKeys("qq\x1b");
    EXPECT_EQ(errorScreen(p, RuntimeError(5, "", 16260)), ErrorChoice::Resume);
    const Console& c = p.console;
    EXPECT_EQ(row(c, 3, 26, 34), " 5/-5/0  ");
    // No message: the cursor stayed at row 3, column 34 + 2 + 1, where the
    // wrong keys' text went.
    EXPECT_EQ(row(c, 3, 37, 39), "?? ");
    EXPECT_FALSE(c.lastTune().has_value()) << "OFF silences the tune";
}

TEST_F(ErrorScreenTest, DeviceLineMovesTheRowsDown) {
    p.errorDevice = "A:";
    p.console.queueKeys("x");
    EXPECT_EQ(errorScreen(p, RuntimeError(71, "", 171)), ErrorChoice::End);
    // X cleared the screen in pair 2: look at it before that by a second run.
    ProgramContext q;
    preparedLikeTheEstimator(q);
    q.errorDevice = "A:";
    q.currentFileName = "KEYS.FIL";
    q.console.queueKeys("\r");
    errorScreen(q, RuntimeError(71, "", 171));
    EXPECT_EQ(row(q.console, 9, 1, 29), "           ERROR DEVICE:  A: ");
    EXPECT_EQ(row(q.console, 12, 1, 6), "Record");
    EXPECT_EQ(row(q.console, 14, 1, 5), "Press");
    EXPECT_EQ(row(q.console, 3, 37, 63), " DISK NOT READY - KEYS.FIL ");
    // After X every cell is blank in pair 2.
    EXPECT_EQ(row(p.console, 3), std::string(80, ' '));
    EXPECT_EQ(p.console.state().attribute(3, 1), 15);
}

TEST_F(ErrorScreenTest, SoundSettingOnlyExactOffSilences) {
    for (const char* setting : {"off", "", "OFF "}) {
        ProgramContext q;
        preparedLikeTheEstimator(q);
        q.state.soundSetting = setting;
        q.console.queueKeys("\r");
        errorScreen(q, RuntimeError(53, "", 1));
        EXPECT_TRUE(q.console.lastTune().has_value()) << '"' << setting << '"';
    }
}

TEST_F(ErrorScreenTest, EachShowingAppendsOneBlankToTheFileName) {
    for (int i = 0; i < 3; ++i) {
        p.console.queueKeys("\r");
        errorScreen(p, RuntimeError(62, "", 16000));
    }
    EXPECT_EQ(p.currentFileName, "KEYS.FIL   ");
    EXPECT_EQ(row(p.console, 3, 37, 66), " INPUT PAST END - KEYS.FIL    ");
}

TEST_F(ErrorScreenTest, ArmedErrorsShowTheScreenAndEnterRestarts) {
    int runs = 0;
    p.console.queueKeys("\r");
    const int status = armErrorScreen(
        p, [&] { throw RuntimeError(53, "missing"); }, [&] { ++runs; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runs, 1);
    p.console.queueKeys("X");
    EXPECT_EQ(armErrorScreen(p, [&] { throw RuntimeError(70, "read-only"); }, [&] {}), 2);
}

TEST(ErrnoMapping, PlatformFailuresGetTheirNumbers) {
    struct Case {
        int errnoValue;
        int number;
    };
    for (const Case& c : {Case{ENOENT, 53}, Case{EACCES, 70}, Case{EROFS, 70}, Case{EPERM, 70}, Case{ENOSPC, 61},
                          Case{EIO, 72}, Case{ENXIO, 68}, Case{ENODEV, 68}, Case{ENOMEDIUM, 71},
                          Case{EISDIR, 75}, Case{ENOTDIR, 76}, Case{EMFILE, 67}, Case{EBADF, 57},
                          Case{ENOMEM, 7}, Case{EOVERFLOW, 6}, Case{ERANGE, 6}}) {
        EXPECT_EQ(errorNumberForErrno(c.errnoValue), c.number) << c.errnoValue;
    }
    EXPECT_EQ(deviceOf("/proc/self/status"), "/proc");
}

TEST(ErrorDevice, MountPointsWithBlanksTabsNewlinesAndBackslashes) {
    // As the kernel writes them into /proc/self/mounts.
    std::istringstream mounts(
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdb1 /mnt/shop\\040drive ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/tab\\011and\\012line ext4 rw 0 0\n"
        "//server/share /mnt/back\\134slash cifs rw 0 0\n"
        "/dev/sdd1 /mnt/shop ext4 rw 0 0\n");
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    for (const Case& c : {Case{"/mnt/shop drive/KEYS.FIL", "/mnt/shop drive"},
                          Case{"/mnt/shop/KEYS.FIL", "/mnt/shop"},
                          Case{"/mnt/shop drivex/KEYS.FIL", "/"},
                          Case{"/mnt/tab\tand\nline/KEYS.FIL", "/mnt/tab\tand\nline"},
                          Case{"/mnt/back\\slash/KEYS.FIL", "/mnt/back\\slash"},
                          Case{"/mnt/shop\\040drive/KEYS.FIL", "/"}}) {
        mounts.clear();
        mounts.seekg(0);
        EXPECT_EQ(mountPointIn(mounts, c.path), c.mountPoint) << c.path;
    }
    EXPECT_EQ(unescapeMountField("a\\040b\\"), "a b\\") << "a backslash at the end stays";
    EXPECT_EQ(unescapeMountField("a\\09b"), "a\\09b") << "only three octal digits are an escape";
}

}  // namespace
}  // namespace rvt
