// The shared screen frame on an in-memory screen: start-up tables, the
// screen header and the error screen.

#include <gtest/gtest.h>

#include <sstream>

#include "memory_device.h"
#include "no_terminal.h"
#include "row_text.h"
#include "shared/colour_scheme.h"
#include "shared/error_screen.h"
#include "shared/file_errors.h"
#include "shared/program.h"
#include "shared/startup_init.h"

namespace rvt {
namespace {

std::string row(const Console& c, int r, int from = 1, int to = 80) { return test::rowText(c, r, from, to); }

// What the shared routines work on: an in-memory screen, the record, the
// header and the error report.
struct Frame {
    test::MemoryDevice device;
    // Must stay below `device`: members are initialised in the order of declaration, and the
    // console is built on the device.
    Console console{device, raiseIllegalFunctionCall};
    SharedState state;
    ScreenHeader header;
    ErrorReport report;
};

// The frame as the estimator has it after its start-up steps.
void preparedLikeTheEstimator(Frame& p) {
    // Colour pair n sits at entries 2n - 1 (foreground) and 2n (background), so this sets eight
    // pairs of 15 on 0.
    for (int i = 1; i <= 16; ++i) p.state.colourTable[i] = i % 2 ? 15.0f : 0.0f;
    // The copy has to come before the start-up call, which fills colourTable with the scheme but
    // leaves colourCodes alone. The error screen's own text therefore stays 15 on 0 while the
    // header takes the scheme's colours.
    copyColourCodes(p.state.colourTable, p.state.colourCodes);
    // Leaves loopIndex at 13, the first counter in the error screen's "53/13/0".
    startupInitialisation(p.console, p.state, p.report.loopIndex);
    p.report.programName = "DSKPLAN.EXE";
}

// The line, day and month tables start at index 1 and leave entry 0 empty, while hourLabels starts
// at 0.
TEST(StartupInitialisation, FillsEveryTableAndLeavesLoopIndexAt13) {
    Frame p;
    startupInitialisation(p.console, p.state, p.report.loopIndex);
    const SharedState& s = p.state;
    EXPECT_EQ(p.report.loopIndex, 13);
    EXPECT_EQ(s.formFeedText, "\x0C");
    EXPECT_EQ(s.blockGlyph, "\xDB");
    EXPECT_EQ(s.lineStrings[1], std::string(80, '\xDB'));
    EXPECT_EQ(s.lineStrings[2], std::string(80, '\xCD'));
    EXPECT_EQ(s.lineStrings[3], std::string(80, '\xC4'));
    EXPECT_EQ(s.lineStrings[4], std::string(80, '\xAF'));
    EXPECT_TRUE(s.lineStrings[0].empty());
    EXPECT_TRUE(s.lineStrings[5].empty());
    EXPECT_EQ(s.clearWindowCode[1], -29867);
    // The entries are signed, so 0xCDFE is held as -12802 and the cast brings it back for the
    // comparison.
    EXPECT_EQ(static_cast<std::uint16_t>(s.clearWindowCode[15]), 0xCDFE);
    EXPECT_EQ(s.clearWindowCode[22], 0);
    EXPECT_EQ(s.clearWindowCode[0], 0);
    // Hours 0 and 12 both read "12", and one-digit labels have a leading blank to keep two
    // characters.
    EXPECT_EQ(s.hourLabels[0], "12");
    EXPECT_EQ(s.hourLabels[9], " 9");
    EXPECT_EQ(s.hourLabels[12], "12");
    EXPECT_EQ(s.hourLabels[13], " 1");
    EXPECT_EQ(s.hourLabels[23], "11");
    EXPECT_TRUE(s.hourLabels[24].empty());
    EXPECT_EQ(s.dayNames[1], "MONDAY");
    EXPECT_EQ(s.dayNames[8], "SPECIAL DAY");
    EXPECT_TRUE(s.dayNames[0].empty());
    // Running totals of the month lengths: 31 + 28 = 59 days precede March, and entry 13, one past
    // December, holds the whole year of 365. February counts 28 in these tables, with no leap
    // year.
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
    Frame p;
    p.state.colourCodes[21] = 99;
    startupInitialisation(p.console, p.state, p.report.loopIndex);
    EXPECT_EQ(p.state.colourCodes[21], 99);
    EXPECT_EQ(p.state.colourTable[30], 48);
}

class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        p.state.displayMode = kColourDisplay;
        loadColourTable(p.state.displayMode, p.state.colourTable);
        // The header draws its rules with lineStrings[style]: style 2 gives \xCD and style 3 gives
        // \xC4. Entry 0 is left empty, so style 0 leaves the rows blank.
        p.state.lineStrings[1] = std::string(80, '\xDB');
        p.state.lineStrings[2] = std::string(80, '\xCD');
        p.state.lineStrings[3] = std::string(80, '\xC4');
        p.header.settings.title = "DISKETTES REQUIRED FOR BACKUP";
        p.header.settings.style = 2;
        date = p.console.readDateText();
    }
    void drawHeader() { p.header.draw(p.console, p.state); }
    Frame p;
    std::string date;
};

TEST_F(HeaderTest, FullHeaderClearsDrawsRulesTitleAndDate) {
    p.console.setCursor(10, 10);
    p.console.writeText("old");
    drawHeader();
    const Console& c = p.console;
    // Row 1 is laid out as six columns of rule, the title with two blanks on both sides (2 + 29 +
    // 2 = 33, columns 7 to 39), rule again up to 60, and the date with its blanks in 61 to 74.
    EXPECT_EQ(row(c, 1, 1, 6), std::string(6, '\xCD'));
    EXPECT_EQ(row(c, 1, 7, 39), "  DISKETTES REQUIRED FOR BACKUP  ");
    EXPECT_EQ(row(c, 1, 40, 60), std::string(21, '\xCD'));
    EXPECT_EQ(row(c, 1, 61, 74), "  " + date + "  ");
    EXPECT_EQ(row(c, 22), std::string(80, '\xCD'));
    // An attribute is the foreground plus 16 times the background, so 9 and 14 are colours on
    // background 0.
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
    // Mode and title column serve for one draw and go back to 0; a caller who wants them again
    // must set them again.
    EXPECT_EQ(p.header.settings.mode, 0);
    EXPECT_EQ(p.header.settings.titleColumn, 0);
}

TEST_F(HeaderTest, StylesColumnAndPageReference) {
    p.header.settings.style = 3;
    p.header.settings.titleColumn = 20;
    p.header.settings.pageRefs[0] = 12;
    drawHeader();
    EXPECT_EQ(row(p.console, 1, 1, 19), std::string(19, '\xC4'));
    EXPECT_EQ(row(p.console, 1, 20, 22), "  D");
    EXPECT_EQ(row(p.console, 22, 56, 71), "  Page Ref: 12  ");
    EXPECT_EQ(row(p.console, 22, 72, 80), std::string(9, '\xC4'));
    EXPECT_EQ(p.console.state().attribute(22, 60), 9) << "page reference in pair 7";
    drawHeader();
    EXPECT_EQ(row(p.console, 1, 7, 9), "  D") << "the column is reset after each call";

    p.header.settings.style = 0;
    p.header.settings.pageRefs[0] = 0;
    drawHeader();
    EXPECT_EQ(row(p.console, 1, 1, 6), "      ") << "style 0 draws no rules";
    EXPECT_EQ(row(p.console, 22), std::string(80, ' '));
    EXPECT_EQ(row(p.console, 1, 7, 9), "  D");
}

TEST_F(HeaderTest, ModeOneWritesTheTitleLineOnly) {
    // The full draw ends its direct writes with the rule on row 22. setCursor and writeText do not
    // move that remembered row, so the mode 1 title lands on row 22 although the cursor stood on
    // row 10.
    drawHeader();
    p.console.setCursor(10, 1);
    p.console.writeText("kept");
    p.header.settings.mode = 1;
    p.header.settings.title = "SECOND";
    drawHeader();
    EXPECT_EQ(row(p.console, 10, 1, 4), "kept");
    EXPECT_EQ(row(p.console, 22, 7, 16), "  SECOND  ") << "the title row is the last direct write's row";
    EXPECT_EQ(p.header.settings.mode, 0);
}

TEST_F(HeaderTest, BadIndexesAreError9) {
    // 5.6 is refused like 6 and not cut down to 5. A new Frame for each style keeps what a failed
    // draw left behind out of the next.
    for (float style : {-1.0f, 6.0f, 5.6f}) {
        Frame q;
        q.header.settings.style = style;
        try {
            q.header.draw(q.console, q.state);
            ADD_FAILURE() << "style " << style;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 9);
        }
    }
    // The style is still the valid 2 from SetUp, so the error can only come from the page index.
    p.header.settings.pageIndex = 11;
    try {
        drawHeader();
        ADD_FAILURE() << "page index 11";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 9);
    }
}

class ErrorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        preparedLikeTheEstimator(p);
        p.report.currentFileName = "KEYS.FIL";
        date = p.console.readDateText();
    }
    // The member hides the free function of the same name, so the call has to be qualified with
    // rvt::.
    ErrorChoice errorScreen(Frame& f, const RuntimeError& error) {
        return rvt::errorScreen(f.console, f.state, f.header, f.report, error);
    }
    Frame p;
    std::string date;
};

TEST_F(ErrorScreenTest, FileNotFoundWithCounters13And0) {
    // Keys are queued before the call, since the screen reads them inside it and returns only
    // after one of its own keys.
    p.device.queueKeys("\r");
    const ErrorChoice choice = errorScreen(p, RuntimeError(53, "", 171));
    EXPECT_EQ(choice, ErrorChoice::Resume);
    const Console& c = p.console;
    EXPECT_EQ(row(c, 1), std::string(6, '\xC4') + "  ERROR DETECTED  " + std::string(36, '\xC4') + "  " + date + "  " +
                             std::string(6, '\xC4'));
    EXPECT_EQ(row(c, 3, 1, 25), "           ERROR NUMBER: ");
    // Error number, loopIndex from start-up (13) and a second counter that is 0 here.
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
    EXPECT_EQ(p.report.currentFileName, "KEYS.FIL ");
    // Colours: the header's from the colour table, the rest from the codes
    // taken before the scheme was loaded (15 on 0).
    const auto attribute = [&](int r, int col) { return c.state().attribute(r, col); };
    EXPECT_EQ(attribute(3, 1), 15);
    EXPECT_EQ(attribute(3, 30), 15);
    EXPECT_EQ(attribute(12, 26), 15);
    EXPECT_EQ(attribute(4, 40), p.state.colourTable[13] + 16 * p.state.colourTable[14]) << "cleared in pair 7";
    EXPECT_EQ(c.state().foreground, 15);
    ASSERT_TRUE(p.device.lastTune().has_value());
    EXPECT_EQ(p.device.lastTune()->notes.size(), 2u);
}

TEST_F(ErrorScreenTest, UnknownNumberNegativeCounterAndWrongKeys) {
    p.report.loopIndex = -5;
    p.state.wrongKeyText = "?";
    p.state.soundSetting = "OFF";
    p.device.queueKeys("qq\x1b");
    EXPECT_EQ(errorScreen(p, RuntimeError(5, "", 16260)), ErrorChoice::Resume);
    const Console& c = p.console;
    EXPECT_EQ(row(c, 3, 26, 34), " 5/-5/0  ");
    // No message: the cursor stayed at row 3, column 34 + 2 + 1, where the
    // wrong keys' text went.
    EXPECT_EQ(row(c, 3, 37, 39), "?? ");
    EXPECT_FALSE(p.device.lastTune().has_value()) << "OFF silences the tune";
}

// Keys without a character, Alt with the screen's letters among them, are
// keys the screen does not name: each writes the wrong-key text once.
TEST_F(ErrorScreenTest, KeysWithoutACharacterAreWrongKeysAndLettersCountInEitherCase) {
    p.state.wrongKeyText = "?";
    for (const Key key : {Key::function(4), Key::alt('d'), Key::alt('x'), Key::named(KeyName::Left), Key::other()}) {
        p.device.queueKey(key);
    }
    p.device.queueKeys("D");
    EXPECT_EQ(errorScreen(p, RuntimeError(53, "", 171)), ErrorChoice::LookUp);
    // Error 53 has a message, so the wrong-key text goes to the start of row 4, and not behind the
    // counters on row 3 as for error 5 above.
    EXPECT_EQ(row(p.console, 4, 1, 6), "????? ");
    for (const char* keys : {"d", "x", "X", "\x1b"}) {
        Frame q;
        preparedLikeTheEstimator(q);
        q.device.queueKeys(keys);
        const ErrorChoice want = keys[0] == 'd' ? ErrorChoice::LookUp
                                 : keys[0] == '\x1b' ? ErrorChoice::Resume
                                                     : ErrorChoice::End;
        EXPECT_EQ(errorScreen(q, RuntimeError(53, "", 171)), want) << keys;
    }
}

TEST_F(ErrorScreenTest, DeviceLineMovesTheRowsDown) {
    p.report.errorDevice = "A:";
    p.device.queueKeys("x");
    EXPECT_EQ(errorScreen(p, RuntimeError(71, "", 171)), ErrorChoice::End);
    // X cleared the screen in pair 2: look at it before that by a second run.
    Frame q;
    preparedLikeTheEstimator(q);
    q.report.errorDevice = "A:";
    q.report.currentFileName = "KEYS.FIL";
    q.device.queueKeys("\r");
    errorScreen(q, RuntimeError(71, "", 171));
    EXPECT_EQ(row(q.console, 9, 1, 29), "           ERROR DEVICE:  A: ");
    // The device line on row 9 pushes what follows down by two: "Record" from row 10 to 12 and
    // "Press" from 12 to 14.
    EXPECT_EQ(row(q.console, 12, 1, 6), "Record");
    EXPECT_EQ(row(q.console, 14, 1, 5), "Press");
    EXPECT_EQ(row(q.console, 3, 37, 63), " DISK NOT READY - KEYS.FIL ");
    // After X every cell is blank in pair 2.
    EXPECT_EQ(row(p.console, 3), std::string(80, ' '));
    EXPECT_EQ(p.console.state().attribute(3, 1), 15);
}

TEST_F(ErrorScreenTest, SoundSettingOnlyExactOffSilences) {
    // The comparison is exact: lower case, an empty setting and a trailing blank all leave the
    // tune on.
    for (const char* setting : {"off", "", "OFF "}) {
        Frame q;
        preparedLikeTheEstimator(q);
        q.state.soundSetting = setting;
        q.device.queueKeys("\r");
        errorScreen(q, RuntimeError(53, "", 1));
        EXPECT_TRUE(q.device.lastTune().has_value()) << '"' << setting << '"';
    }
}

TEST_F(ErrorScreenTest, EachShowingAppendsOneBlankToTheFileName) {
    for (int i = 0; i < 3; ++i) {
        p.device.queueKeys("\r");
        errorScreen(p, RuntimeError(62, "", 16000));
    }
    // The blanks add up because the name is kept in the report between showings: 8 characters
    // become 11 after three.
    EXPECT_EQ(p.report.currentFileName, "KEYS.FIL   ");
    EXPECT_EQ(row(p.console, 3, 37, 66), " INPUT PAST END - KEYS.FIL    ");
}

TEST_F(ErrorScreenTest, ArmedErrorsShowTheScreenAndEnterRestarts) {
    int runs = 0;
    test::NoTerminal terminal;
    ProgramChain chain(terminal);
    auto arm = [&](const std::function<void()>& first, const std::function<void()>& restart) {
        return armErrorScreen(p.console, p.state, p.header, p.report, chain, first, restart);
    };
    p.device.queueKeys("\r");
    // Error 53 brings up the screen, the queued Enter resumes, and armErrorScreen then runs the
    // restart function once and returns 0.
    const int status = arm([&] { throw RuntimeError(53, "missing"); }, [&] { ++runs; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runs, 1);
    p.device.queueKeys("X");
    // X ends the program instead, which the caller sees as status 2.
    EXPECT_EQ(arm([&] { throw RuntimeError(70, "read-only"); }, [&] {}), 2);
}

TEST(ErrnoMapping, PlatformFailuresGetTheirNumbers) {
    struct Case {
        int errnoValue;
        int number;
    };
    // These are the numbers the error screen shows: 53 is FILE NOT FOUND, 71 is DISK NOT READY.
    // Several platform errors share one, such as EACCES, EROFS and EPERM under 70.
    for (const Case& c : {Case{ENOENT, 53}, Case{EACCES, 70}, Case{EROFS, 70}, Case{EPERM, 70}, Case{ENOSPC, 61},
                          Case{EIO, 72}, Case{ENXIO, 68}, Case{ENODEV, 68}, Case{ENOMEDIUM, 71},
                          Case{EISDIR, 75}, Case{ENOTDIR, 76}, Case{EMFILE, 67}, Case{EBADF, 57},
                          Case{ENOMEM, 7}, Case{EOVERFLOW, 6}, Case{ERANGE, 6}}) {
        EXPECT_EQ(errorNumberForErrno(c.errnoValue), c.number) << c.errnoValue;
    }
    // The longest mount point that holds the path wins, so the answer is "/proc" and not "/"; this
    // needs /proc to be mounted on the machine running the test.
    EXPECT_EQ(deviceOf("/proc/self/status"), "/proc");
}

TEST(ErrorDevice, MountPointsWithBlanksTabsNewlinesAndBackslashes) {
    // As the kernel writes them into /proc/self/mounts.
    // A blank line, and a last line without its newline, are read too.
    const std::string_view mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdb1 /mnt/shop\\040drive ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/tab\\011and\\012line ext4 rw 0 0\n"
        "\n"
        "//server/share /mnt/back\\134slash cifs rw 0 0\n"
        "/dev/sdd1 /mnt/shop ext4 rw 0 0\n"
        "/dev/sde1\t/srv ext4 rw 0 0";
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    // A mount point holds a path only where it ends at a slash of the path: "/mnt/shop" does not
    // hold "/mnt/shop drivex/KEYS.FIL", which falls to "/". Only the table's fields are unescaped,
    // so a path that really contains the text \040 matches no blank. "/srv" covers a field ended
    // by a tab on a line without a newline.
    for (const Case& c : {Case{"/mnt/shop drive/KEYS.FIL", "/mnt/shop drive"},
                          Case{"/mnt/shop/KEYS.FIL", "/mnt/shop"},
                          Case{"/mnt/shop drivex/KEYS.FIL", "/"},
                          Case{"/mnt/tab\tand\nline/KEYS.FIL", "/mnt/tab\tand\nline"},
                          Case{"/mnt/back\\slash/KEYS.FIL", "/mnt/back\\slash"},
                          Case{"/mnt/shop\\040drive/KEYS.FIL", "/"},
                          Case{"/srv/KEYS.FIL", "/srv"}}) {
        EXPECT_EQ(mountPointIn(mounts, c.path), c.mountPoint) << c.path;
    }
    EXPECT_EQ(mountPointIn("", "/srv/KEYS.FIL"), "") << "an empty table holds nothing";
    EXPECT_EQ(unescapeMountField("a\\040b\\"), "a b\\") << "a backslash at the end stays";
    // 9 is no octal digit, so the backslash and what follows stay as they are.
    EXPECT_EQ(unescapeMountField("a\\09b"), "a\\09b") << "only three octal digits are an escape";
}

TEST(Reports, ShowEveryControlCharacterEscaped) {
    struct Case {
        // Held as std::string because one text contains a NUL, which its explicit length of 8
        // keeps.
        std::string text;
        std::string shown;
    };
    // Bytes of well-formed UTF-8 pass through unless they encode a control character: C2 9B is
    // valid but stands for U+009B, so both bytes are escaped. Literals such as "\x9b" "2J" are
    // split because a hex escape takes in every hex digit after it, the 2 included.
    const Case cases[] = {
        {"plain text, /a/b LOOK.EXE", "plain text, /a/b LOOK.EXE"},
        {"\x1b]0;title\a", "\\x1B]0;title\\x07"},
        {"a\r\nb\tc\x7f", "a\\x0D\\x0Ab\\x09c\\x7F"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},           // CSI as a C1 control in UTF-8
        {"\x9b" "2J", "\\x9B2J"},                    // a lone C1 byte
        {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xac", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x8e\xac"},  // UTF-8 kept
        {"\xc3", "\\xC3"},                           // cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                  // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},         // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown);
}

}  // namespace
}  // namespace rvt
