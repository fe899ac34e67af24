// The start-up program RVT on a terminal, alone and at the end of a
// terminal's chain.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

// Builds the exact record line for a table of 61 numbers. Position 0 is 0, 1 to 18 hold the pairs,
// 19 and 20 are 0, 21 to 29 hold the attributes, 30 is 48 and 31 to 60 are 0. The closing newline
// makes a search for the line fail if the table has further entries.
std::string codesLine(const char* name, const std::array<int, 18>& pairs, const std::array<int, 9>& attributes) {
    std::string line = std::string(name) + " = 0";
    for (int v : pairs) line += " " + std::to_string(v);
    line += " 0 0";
    for (int v : attributes) line += " " + std::to_string(v);
    line += " 48";
    // The counter is the position in the table, so this adds the last 30 zeros.
    for (int i = 31; i <= 60; ++i) line += " 0";
    return line + "\n";
}

class TitleScreen : public ::testing::TestWithParam<TitleAttributes> {};

TEST_P(TitleScreen, IsDrawnCellForCellInTheColoursOfTheDisplay) {
    const TitleAttributes& a = GetParam();
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", a.field}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    // The wait ends as soon as the prompt can be seen; settling lets the output that follows it
    // arrive before the cells and the cursor are compared.
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), titleScreen(a)));
    EXPECT_EQ(session.screen().cursorRow(), 1);
    EXPECT_EQ(session.screen().cursorColumn(), 1);
    // A monochrome display shows bright text as bright, not as a colour.
    EXPECT_EQ(session.screen().cell(23, 10).bold, a.label == 15);
}

INSTANTIATE_TEST_SUITE_P(Displays, TitleScreen, ::testing::Values(kTitleColour, kTitleMono));

// All three starts must give the monochrome title screen; only the look differs, since the vt100
// entry has no colours to show it with.
TEST(TitleScreenDetection, NoColorAndADumbTerminalGiveTheMonochromeScreen) {
    struct Case {
        std::map<std::string, std::string> environment;
        Look look;  // a terminal without colours shows the monochrome look by attributes
    };
    const std::vector<Case> cases = {
        {{{"NO_COLOR", "1"}}, Look::Colours},
        {{{"TERM", "vt100"}}, Look::Monochrome},
        {{{"RVT_VIDEO_MODE", "0"}}, Look::Colours},
    };
    for (const Case& c : cases) {
        const auto& env = c.environment;
        TempDir dir;
        PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = env});
        // The name of the variable tells the cases apart in a failure. Each environment must
        // therefore hold at least one entry, or begin() has nothing to point at.
        ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << env.begin()->first;
        session.settle();
        EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleMono), c.look)) << env.begin()->first;
    }
}

TEST(TitleScreenDetection, ABadVideoModeSettingIsRefusedAtStart) {
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", "7"}}});
    // A program that is still running gives no status, which also compares unequal to 1.
    EXPECT_EQ(session.waitExit(), 1);
    EXPECT_NE(session.output().find("RVT_VIDEO_MODE must be 0, 1, 2 or 3"), std::string::npos) << session.output();
}

struct KeyCase {
    const char* keys;
    // With nullptr the record must have no line for slot 31 at all, which is what ENTER leaves;
    // SPACE leaves "S".
    const char* slot31;  // nullptr: empty
};
// The keys by name, as an operator types them.
void PrintTo(const KeyCase& c, std::ostream* os) {
    const std::string keys = c.keys;
    const char* separator = "";
    // The separator is empty for the first key and a space from then on, so "x\r" prints as "x
    // ENTER". An escape sequence comes out byte by byte: "\x1b[A" is "ESC [ A".
    for (std::size_t i = 0; i < keys.size(); ++i, separator = " ") {
        *os << separator;
        if (keys[i] == '\r') {
            *os << "ENTER";
        } else if (keys[i] == ' ') {
            *os << "SPACE";
        } else if (keys[i] == '\x1b') {
            *os << "ESC";
        } else {
            *os << keys[i];
        }
    }
}

class TitleKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TitleKeys, EnterOrSpaceShowTheWaitBarAndStartVrmain) {
    TempDir dir;
    // The recorder stands in the current directory under the name RVT starts, and writes what it
    // was handed to the file named in RVT_RECORD_OUT.
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    PtySession session({binary("RVT")}, {.directory = dir.path(),
                                        .environment = {{"RVT_RECORD_OUT", dir.file("record")}, {"RVT_VIDEO_MODE", "2"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send(GetParam().keys);
    // The record is read only after the exit, when it is complete.
    ASSERT_EQ(session.waitExit(), 0);
    const std::string record = dir.read("record");
    ASSERT_NE(record.find("record received by VRMAIN.EXE"), std::string::npos) << record;
    if (GetParam().slot31) {
        // The closing quote and newline are part of the search, so a longer value that merely
        // begins with the expected one does not match.
        EXPECT_NE(record.find(std::string("slots[31] = \"") + GetParam().slot31 + "\"\n"), std::string::npos) << record;
    } else {
        EXPECT_EQ(record.find("slots[31] ="), std::string::npos) << record;
    }
    EXPECT_TRUE(screenMatches(session.screen(), waitBarScreen()));
}

// ENTER and SPACE alone, then each after keys that must be passed over. The last case sends Up,
// Down, F1 and PgDn before the SPACE: the ESC that opens each sequence must not count as the ESC
// key, which would end the program without a record.
INSTANTIATE_TEST_SUITE_P(Keys, TitleKeys,
                         ::testing::Values(KeyCase{"\r", nullptr}, KeyCase{" ", "S"}, KeyCase{"q ", "S"},
                                           KeyCase{"5 ", "S"}, KeyCase{"x\r", nullptr},
                                           KeyCase{"\x1b[A\x1b[B\x1bOP\x1b[6~ ", "S"}));

// A plain TEST may share the name TitleKeys with the parameterised tests, because those are
// registered as Keys/TitleKeys.
TEST(TitleKeys, OtherKeysChangeNothingAndEscClearsAndEnds) {
    TempDir dir;
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    PtySession session({binary("RVT")}, {.directory = dir.path(),
                                        .environment = {{"RVT_RECORD_OUT", dir.file("record")}, {"RVT_VIDEO_MODE", "2"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.settle();
    // Counting bytes of output also catches a repaint that leaves every cell as it was, which a
    // comparison of screens would miss.
    const std::size_t drawn = session.output().size();
    // Up, Left, Ctrl+Right, F2, Delete, Home and Alt+a, then plain a, 7, Z and Tab. The literal is
    // split after the last \x1b because a hex escape takes in all hex digits that follow, and the
    // letter a is one.
    session.send("\x1b[A\x1b[D\x1b[1;5C\x1bOQ\x1b[3~\x1b[H\x1b" "a" "a7Z\t");
    session.settle(300ms);
    EXPECT_EQ(session.output().size(), drawn);
    EXPECT_TRUE(session.running());
    session.send("\x1b");
    ASSERT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(screenMatches(session.screen(), ExpectedScreen()));
    EXPECT_TRUE(dir.read("record").empty()) << "ESC starts nothing";
}

TEST(TitleKeys, WaitingUsesNoMeasurableCpu) {
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    // User and system time are fields 14 and 15 of the stat line, so 13 are skipped first. Reading
    // by words works because the program's name, field 2, has no space in it. The file is opened
    // anew on each call to get current figures.
    auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(session.pid()) + "/stat");
        std::string field;
        for (int i = 1; i <= 13; ++i) stat >> field;
        long user = 0, system = 0;
        stat >> user >> system;
        return user + system;
    };
    const long before = cpuTicks();
    std::this_thread::sleep_for(2s);
    // At the usual 100 ticks a second, 2 ticks are 20 ms, or one per cent of the wait.
    EXPECT_LE(cpuTicks() - before, 2) << "clock ticks used in two seconds of waiting";
}

// The title screen waits on the terminal, not by sleeping: ESC ends the
// program as soon as the wait for the rest of a sequence has passed, however
// long the screen stood idle, and a key 0.3 s after ESC is a key of its own.
TEST(TitleKeys, EscAfterIdleEndsAtOnceAndEscThenEnterAreTwoKeys) {
    // The program takes ESC some 40 ms after it came; the margin allows for
    // a loaded machine (a sleeping poll took up to 1.3 s).
    constexpr auto kEscLatency = 500ms;
    for (const bool enterAfter : {false, true}) {
        TempDir dir;
        dir.link(binary("rvtrecord"), "VRMAIN.EXE");
        PtySession session({binary("RVT")}, {.directory = dir.path(),
                                            .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
        ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
        std::this_thread::sleep_for(3s);  // idle
        // Taken before the key is sent, so that the measured time covers the whole way from key to
        // exit.
        const auto sent = std::chrono::steady_clock::now();
        session.send("\x1b");
        if (enterAfter) {
            // Far longer than the program waits for the rest of a sequence, so the ENTER cannot be
            // joined to the ESC.
            std::this_thread::sleep_for(300ms);
            session.send("\r");
        }
        ASSERT_EQ(session.waitExit(3s), 0) << (enterAfter ? "ESC, then ENTER" : "ESC");
        // The second run has the 300 ms pause inside the measured time, so only the first is held
        // to the limit.
        if (!enterAfter) {
            EXPECT_LT(std::chrono::steady_clock::now() - sent, kEscLatency);
        }
        EXPECT_TRUE(screenMatches(session.screen(), ExpectedScreen())) << "ESC clears the screen";
        EXPECT_FALSE(std::filesystem::exists(dir.file("record"))) << "ESC starts nothing";
    }
}

struct ChainCase {
    // The first word is a program's bare name, which the test turns into a path; the others are
    // the words expected in slot 63.
    std::vector<std::string> argv;
    const char* slot63;  // nullptr: empty
    // True when the chain begins with a terminal program, whose own screen needs an ENTER before
    // RVT starts.
    bool terminal;
};
void PrintTo(const ChainCase& c, std::ostream* os) {
    const char* separator = "";
    // The exchange yields the old separator and leaves a space for the next word, so no space
    // comes before the first.
    for (const auto& word : c.argv) *os << std::exchange(separator, " ") << word;
}

class Chain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(Chain, Slot63AndTheColourMembersReachVrmain) {
    const ChainCase& c = GetParam();
    TempDir dir;
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    std::vector<std::string> argv = c.argv;
    argv[0] = binary(argv[0]);
    PtySession session(argv, {.directory = dir.path(),
                              .environment = {{"RVT_RECORD_OUT", dir.file("record")}, {"RVT_VIDEO_MODE", "2"}}});
    if (c.terminal) {
        // Each ENTER is sent only when the screen it is meant for is up, first that of the
        // terminal program and then the title.
        ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }));
        session.send("\r");
    }
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send("\r");
    ASSERT_EQ(session.waitExit(), 0);
    const std::string record = dir.read("record");
    if (c.slot63) {
        // The words arrive joined by single spaces, and those given to RVT3 must come through RVT
        // unchanged.
        EXPECT_NE(record.find(std::string("slots[63] = \"") + c.slot63 + "\"\n"), std::string::npos) << record;
    } else {
        EXPECT_EQ(record.find("slots[63] ="), std::string::npos) << record;
    }
    // Comparing the two truth values tests both ways: the slot must be there after a terminal
    // program and must be absent without one.
    EXPECT_EQ(record.find("slots[4] = \"T\"\n") != std::string::npos, c.terminal) << record;
    EXPECT_EQ(record.find("slots[28] = \"3\"\n") != std::string::npos, c.terminal) << record;
    EXPECT_NE(record.find("slots[61] = \"Mar. 25, 1987\"\n"), std::string::npos) << record;
    EXPECT_NE(record.find("displayMode = \"GRAPHICS/COLOR\"\n"), std::string::npos) << record;
    // Nine pairs of foreground and background, each matching one attribute below. The attribute is
    // the foreground's low four bits plus 16 times the background, plus 128 if the foreground is
    // above 15: 15 on 4 gives 15 + 64 = 79, 31 on 4 gives 15 + 64 + 128 = 207, and 14 on 9 gives
    // 14 + 144 = 158.
    const std::array<int, 18> pairs = {14, 0, 15, 0, 15, 4, 31, 4, 31, 0, 14, 9, 9, 0, 15, 0, 3, 0};
    const std::array<int, 9> attributes = {14, 15, 79, 207, 143, 158, 9, 15, 3};
    EXPECT_NE(record.find(codesLine("colourTable", pairs, attributes)), std::string::npos) << record;
    EXPECT_NE(record.find(codesLine("colourCodes", pairs, attributes)), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(Roads, Chain,
                         ::testing::Values(ChainCase{{"RVT", "host", "tail"}, "host tail", false},
                                           ChainCase{{"RVT"}, nullptr, false},
                                           ChainCase{{"RVT3", "t3", "tail"}, "t3 tail", true},
                                           ChainCase{{"RVT3"}, nullptr, true}));

TEST(Chain, KeysTypedAheadReachTheNextProgram) {
    // Keys typed at once: RVT3 takes the letter and ENTER, the rest stays
    // queued for RVT, through a pipe and through the terminal alike.
    for (bool piped : {true, false}) {
        TempDir dir;
        dir.link(binary("rvtrecord"), "VRMAIN.EXE");
        PtySession session({binary("RVT3")}, {.directory = dir.path(),
                                              .environment = {{"RVT_RECORD_OUT", dir.file("record")}},
                                              .stdinFromPipe = piped});
        if (!piped) {
            // On the terminal the keys must wait until RVT3 has its screen up; an ENTER typed
            // earlier could reach it as a line feed. Bytes in a pipe are not translated.
            ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }));
        }
        // One letter and one ENTER for each program. If RVT3 read further than its own ENTER and
        // dropped the rest, RVT would be left without keys and VRMAIN would not start.
        session.send("a\rb\r");
        if (piped) session.closeInput();
        ASSERT_EQ(session.waitExit(), 0) << (piped ? "piped" : "typed");
        const std::string record = dir.read("record");
        EXPECT_NE(record.find("record received by VRMAIN.EXE"), std::string::npos) << (piped ? "piped" : "typed");
        EXPECT_EQ(record.find("slots[31] ="), std::string::npos) << "RVT took the letter, then ENTER";
    }
}

TEST(Chain, AMissingVrmainIsReportedWithTheTerminalRestored) {
    TempDir dir;
    // The copy runs from a directory that holds nothing else, so VRMAIN.EXE is neither beside the
    // program nor in the current directory.
    std::filesystem::copy_file(binary("RVT"), dir.file("RVT"));
    PtySession session({dir.file("RVT")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send("\r");
    const auto status = session.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(session.output().find("RVT: cannot start VRMAIN.EXE: file not found"), std::string::npos);
    // The title screen reads keys without line editing, so a set ICANON after the exit shows that
    // the failed start still gave the line mode back.
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
    EXPECT_TRUE(session.screen().cursorVisible());
}

}  // namespace
}  // namespace rvt::test
