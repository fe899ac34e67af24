// The backup estimator DSKPLAN on a terminal: the estimate, the error
// screen and its ways out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

class EstimateScreen : public ::testing::TestWithParam<EstimateScheme> {};

TEST_P(EstimateScreen, IsDrawnCellForCell) {
    TempDir dir;
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    // Each scheme carries the RVT_VIDEO_MODE value that selects it, so the same body checks every
    // display against its own expected screen.
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", GetParam().field}}});
    ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); }));
    // The wait above ends as soon as the prompt is seen; the cells and the cursor's resting place
    // are compared only once the output has settled.
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), estimateScreen(GetParam())));
    EXPECT_EQ(session.screen().cursorRow(), 24);
    EXPECT_EQ(session.screen().cursorColumn(), 51);
    session.send("\r");
    EXPECT_EQ(session.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, EstimateScreen, ::testing::Values(kEstimateColour, kEstimateMono));

TEST(ClosingPrompt, OnlyEnterAndEscEnd) {
    // Either key ends the program, so each gets a session and a directory of its own.
    for (const char* end : {"\r", "\x1b"}) {
        TempDir dir;
        dir.write("KEYS.FIL", keysFile(kSampleCounts));
        PtySession session({binary("DSKPLAN")}, {.directory = dir.path()});
        ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); }));
        session.settle();
        // Ignored keys must write nothing at all. Comparing the screen would miss a prompt written
        // again over itself, so the test compares the number of bytes sent.
        const std::size_t drawn = session.output().size();
        // Plain characters, blank and tab, then the sequences for cursor up, cursor down, Page Up,
        // F1 and Alt+Q. The last five begin with the ESC byte, which ends the prompt when it
        // stands alone: they must each be read as one key.
        session.send("aZ7 \t\x1b[A\x1b[B\x1b[5~\x1bOP\x1bq");
        session.settle(300ms);
        // Checked before the ending key is sent; otherwise an exit caused by one of the ignored
        // keys would pass for the right one.
        EXPECT_TRUE(session.running());
        EXPECT_EQ(session.output().size(), drawn) << "the prompt is written again where it stands";
        session.send(end);
        EXPECT_EQ(session.waitExit(), 0);
        // Read after the exit, so it also shows that ending does not clear the screen, unlike X on
        // the error screen.
        EXPECT_EQ(session.screen().rowText(7, 40, 50), "      2,500") << "the estimate stays on the screen";
    }
}

TEST(ClosingPrompt, KeysMayComeThroughAPipe) {
    TempDir dir;
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .stdinFromPipe = true});
    // Sent without waiting for the prompt: the pipe keeps the byte until the program reads it.
    session.send("\r");
    EXPECT_EQ(session.waitExit(), 0);
    // Only the input is a pipe. The estimate is still drawn on the terminal, where its totals line
    // can be read.
    EXPECT_EQ(session.screen().rowText(16, 53, 76), kSampleTotals);
}

TEST(ClosingPrompt, KeysTypedAfterTheLastOneStayForTheShell) {
    // ENTER ends the estimate; what was typed after it belongs to whatever
    // reads the keys next (here a shell's next command), not to DSKPLAN.
    for (bool piped : {true, false}) {
        TempDir dir;
        dir.write("KEYS.FIL", keysFile(kSampleCounts));
        // The path after the script becomes the shell's $0, so the shell starts DSKPLAN on its own
        // input. dd runs only if that exits with 0, and takes at most four bytes, one at a time,
        // from what DSKPLAN left unread.
        PtySession session({"/bin/sh", "-c", "\"$0\" && dd bs=1 count=4 of=leftover 2>/dev/null", binary("DSKPLAN")},
                           {.directory = dir.path(), .stdinFromPipe = piped});
        // On the terminal the keys go in once the prompt stands there; through the pipe they may
        // lie waiting from the start.
        if (!piped) {
            ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); }));
        }
        session.send("\rdir\r");
        // With the input closed, dd meets its end if DSKPLAN took too much. The test then fails on
        // the contents of leftover instead of waiting for bytes that never come.
        if (piped) session.closeInput();
        ASSERT_EQ(session.waitExit(), 0) << (piped ? "piped" : "typed");
        // Three of the four bytes are compared: the one after "dir" is a carriage return in the
        // pipe, but a terminal in its usual mode turns it into a newline.
        EXPECT_EQ(dir.read("leftover").substr(0, 3), "dir") << (piped ? "piped" : "typed");
    }
}

TEST(ErrorScreen, AMissingKeysFileAndEnterOnceItIsThere) {
    TempDir dir;
    // The tune on the terminal's bell, which every terminal has.
    PtySession session({binary("DSKPLAN")},
                       {.directory = dir.path(), .environment = {{"RVT_VIDEO_MODE", "2"}, {"RVT_SOUND", "bell"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), missingFileScreen()));
    // The bell is a byte that leaves no mark on the screen, so it is looked for in the raw output.
    EXPECT_NE(session.output().find('\a'), std::string::npos) << "the bell stands for the tune";
    EXPECT_FALSE(std::filesystem::exists(dir.file("KEYS.FIL"))) << "the keys file is never created";

    // ENTER with the file still missing: the error screen again.
    const std::size_t before = session.output().size();
    session.send("\r");
    // The same error screen is expected again, so waiting for its text would succeed at once on
    // the old one. Growth of the output shows that ENTER had an effect.
    ASSERT_TRUE(session.waitFor([&] { return session.output().size() > before; }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), missingFileScreen()));

    // The file appears while the program is running: the next ENTER must open it anew and go on to
    // the estimate in the same session.
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), estimateScreen(kEstimateColour)));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(ErrorScreen, XClearsAndEndsAndOtherKeysWriteTheWrongKeyText) {
    TempDir dir;
    HandOver h;
    // A visible text for wrong keys makes them countable on the screen: one question mark for
    // each, side by side from column 1 of row 4.
    h.state.wrongKeyText = "?";
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .handOver = h});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    session.send("qq");
    // Both marks are awaited before x is sent, so the wrong keys are known to have been handled
    // and to have left the error screen in use.
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(4, 1, 2) == "??"; }));
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2) << "the estimate was not done";
    EXPECT_TRUE(screenMatches(session.screen(), ExpectedScreen(15)));
}

TEST(ErrorScreen, DStartsLookFromTheProgramDirectoryWithTheRecord) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("prog"));
    // The recorder stands in for LOOK under the name the program starts. It writes the record it
    // was handed to the file named by RVT_RECORD_OUT, where the test reads it.
    dir.link(binary("rvtrecord"), "prog/look.exe");
    HandOver h;
    h.state.programDirectory = dir.file("prog") + "/";
    // Two values that the estimator does not show on the error screen; they must reach the next
    // program unchanged.
    h.state.slots[77] = "kept for the store programs";
    h.state.reserved15 = "reserved travels too";
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(),
                                            .environment = {{"RVT_RECORD_OUT", dir.file("record")}},
                                            .handOver = h});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    // A capital here and a small d in the tests below: both start LOOK.
    session.send("D");
    // The record is read only after the session has ended, when nothing more is being written to
    // it.
    ASSERT_EQ(session.waitExit(), 0);
    const std::string record = dir.read("record");
    EXPECT_NE(record.find("record received by look.exe"), std::string::npos) << record;
    EXPECT_NE(record.find("slots[77] = \"kept for the store programs\""), std::string::npos);
    EXPECT_NE(record.find("reserved15 = \"reserved travels too\""), std::string::npos);
    // From here on the test looks for values it did not set in the hand-over itself: the preset,
    // blank fields at their full width, a month name and a ruled line.
    EXPECT_NE(record.find("estimatorPreset = 4000"), std::string::npos);
    EXPECT_NE(record.find("blankField1 = \"" + std::string(32, ' ') + "\""), std::string::npos);
    EXPECT_NE(record.find("blankField5 = \"" + std::string(11, ' ') + "\""), std::string::npos);
    EXPECT_NE(record.find("monthNames[12] = \"DEC\""), std::string::npos);
    std::string rule;
    // The doubled backslash makes four characters of text, since the record spells the byte C4 out
    // as an escape. Eighty such bytes are 320 characters in the record.
    for (int i = 0; i < 80; ++i) rule += "\\xC4";
    EXPECT_NE(record.find("lineStrings[3] = \"" + rule + "\""), std::string::npos);
}

TEST(ErrorScreen, ALookThatCannotStartEndsWithTheReport) {
    TempDir dir;
    // The program is copied into the empty directory and run from there, so that no LOOK.EXE lies
    // beside it.
    std::filesystem::copy_file(binary("DSKPLAN"), dir.file("DSKPLAN"));
    PtySession session({dir.file("DSKPLAN")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    session.send("d");
    const auto status = session.waitExit();
    // The status is empty if the program did not end; this stops the test before the value is
    // taken out.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(session.output().find("cannot start LOOK.EXE: file not found"), std::string::npos);
    // ICANON set means the terminal reads whole lines again: the raw key input must be undone on
    // this failing way out too.
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
}

// A window made smaller than 80 x 25 keeps its notice when the program
// then ends with a report, as it does at the normal end: the screen is not
// painted into a window it does not fit.
TEST(ErrorScreen, AReportAfterTheWindowShrankLeavesTheNotice) {
    TempDir dir;
    std::filesystem::copy_file(binary("DSKPLAN"), dir.file("DSKPLAN"));
    PtySession session({dir.file("DSKPLAN")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    session.settle();
    // Rows come first here, columns first in the notice: 20 rows and 79 columns read "79 x 20".
    // Both are below what the program needs.
    session.resize(20, 79);
    const std::string notice = "The window is 79 x 20; this program needs 80 x 25: make it larger.";
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(notice) != std::string::npos; }));
    session.settle();
    // The error screen was already painted once in the full window, so only what is written after
    // the notice can show whether it is painted again.
    const std::size_t afterNotice = session.output().size();
    session.send("d");
    EXPECT_EQ(session.waitExit(), 1);
    // The report must be in this part and the error screen's text must not: the one is written
    // below or after the notice, the other would replace it.
    const std::string end = session.output().substr(afterNotice);
    EXPECT_NE(end.find("cannot start LOOK.EXE: file not found"), std::string::npos) << end;
    EXPECT_EQ(end.find("ERROR DETECTED"), std::string::npos) << "the screen painted into the small window";
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
}

// The Linux console sends F1 to F5 as "ESC [ [" and a letter A to E: each
// is one key that the error screen ignores, never an unknown key and then a
// letter (F4 would start LOOK, F5 nothing, and every key would count twice).
TEST(ErrorScreen, TheLinuxConsolesFunctionKeysAreOneIgnoredKeyEach) {
    TempDir dir;
    HandOver h;
    h.state.wrongKeyText = "?";
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(),
                                            .environment = {{"TERM", "linux"}, {"RVT_SOUND", "bell"}},
                                            .handOver = h});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); }));
    // Five keys of four bytes each. Split wrongly, "ESC [ [ D" would leave a D, which is the key
    // for LOOK.
    session.send("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E");
    // This looks at five columns only, so ten marks would satisfy it too; the wider check below
    // tells them apart.
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(4, 1, 5) == "?????"; }));
    // The longer wait gives a surplus mark, or a LOOK started by mistake, time to appear before
    // the checks.
    session.settle(300ms);
    EXPECT_TRUE(session.running()) << "F4 started LOOK";
    // Five marks and five blanks: a sixth mark would fall into column 6 and fail the comparison.
    EXPECT_EQ(session.screen().rowText(4, 1, 10), "?????     ") << "one wrong key for each function key";
    EXPECT_TRUE(showsErrorScreen(session.screen()));
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2);
}

TEST(KeysFileOpening, NetbiosOnAReadOnlyFileIsWriteProtectAndThePlainOpenReadsIt) {
    TempDir dir;
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    // Readable but not writable: an open that also asks to write is refused, while one that only
    // reads succeeds. That difference is what the two halves of this test rely on.
    chmod(dir.file("KEYS.FIL").c_str(), 0444);
    HandOver network;
    network.state.slots[66] = "NETBIOS";
    {
        // The session runs unprivileged because root is not held back by a file's permission bits,
        // and the error would not occur.
        PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .unprivileged = true, .handOver = network});
        ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
        session.settle();
        EXPECT_EQ(session.screen().rowText(3, 26, 34), " 70/13/0 ");
        EXPECT_EQ(session.screen().rowText(3, 37, 56), " DISK WRITE PROTECT ");
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2);
    }
    // The network type must match exactly. Small letters, a trailing blank and an empty text all
    // lead to the plain open, which needs no write permission and gives the usual totals.
    for (const char* type : {"netbios", "NETBIOS ", ""}) {
        HandOver plain;
        plain.state.slots[66] = type;
        PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .unprivileged = true, .handOver = plain});
        ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); })) << '"' << type << '"';
        EXPECT_EQ(session.screen().rowText(16, 53, 76), kSampleTotals);
        session.send("\r");
        EXPECT_EQ(session.waitExit(), 0);
    }
}

// One case of the catalogue: make prepares the directory, and row3 decides the rest. With a text
// there, the error screen and exit status 2 are expected; with nullptr, the estimate and status 0.
// If totals is nullptr as well, any estimate will do, as for binary garbage.
struct BadKeysFile {
    const char* what;
    std::function<void(const TempDir&)> make;
    const char* row3;     // columns 26 on of row 3 on the error screen; nullptr: the estimate
    const char* totals;   // the totals line of the estimate
    // Rows of the estimate: screen row, its size and diskettes (columns 51 to 76).
    std::vector<std::pair<int, std::string>> figures = {};
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be shown as the raw bytes of the struct instead of its name.
void PrintTo(const BadKeysFile& f, std::ostream* os) { *os << f.what; }

class BadKeysFiles : public ::testing::TestWithParam<BadKeysFile> {};

TEST_P(BadKeysFiles, ShowTheirScreenAndChangeNothing) {
    const BadKeysFile& c = GetParam();
    TempDir dir;
    c.make(dir);
    // Every entry below the directory with its path and size, as one text to compare before and
    // after. Anything but a regular file counts as 0, because file_size is not meant for
    // directories.
    const auto listing = [&] {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            all += entry.path().string() + " " + std::to_string(std::filesystem::is_regular_file(entry)
                                                                    ? std::filesystem::file_size(entry) : 0) + "\n";
        }
        return all;
    };
    const std::string before = listing();
    // Stays empty where KEYS.FIL is missing, a directory or of no length. The comparison of
    // contents at the end is then left out and the listing alone is checked.
    const std::string content = std::filesystem::is_regular_file(dir.file("KEYS.FIL")) ? dir.read("KEYS.FIL") : "";
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(), .unprivileged = true});
    if (c.row3) {
        ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << c.what;
        session.settle();
        // Only as many columns are read as the case gives: " 75/13/0  " has ten characters, so
        // columns 26 to 35 are compared and the rest of the row is left open.
        EXPECT_EQ(session.screen().rowText(3, 26, 25 + static_cast<int>(std::string(c.row3).size())), c.row3) << c.what;
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2) << c.what;
    } else {
        ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); })) << c.what;
        if (c.totals) {
            // A figure too wide for its field is written in full: it may
            // not fit on the rest of the row and go on on the next.
            const std::string shown = session.screen().rowText(16) + session.screen().rowText(17);
            // For ten nines both figures are values of single precision: near 4,460,000,130 its
            // numbers lie 512 apart, the nearest being 4,460,000,256. That divided by 360 is about
            // 12388889.6, and there the numbers lie 1 apart, which gives 12388890.0.
            EXPECT_NE(shown.find(c.totals), std::string::npos) << c.what << ": " << shown;
        }
        for (const auto& [row, text] : c.figures) {
            EXPECT_EQ(session.screen().rowText(row, 51, 76), text) << c.what << ", row " << row;
        }
        session.send("\r");
        EXPECT_EQ(session.waitExit(), 0) << c.what;
    }
    // Taken after the program has ended, so a file made or resized on its way out is noticed too.
    EXPECT_EQ(listing(), before) << c.what << ": nothing created or changed";
    if (!content.empty()) {
        EXPECT_EQ(dir.read("KEYS.FIL"), content) << c.what;
    }
}

// The cases with an estimate show how leniently counts are read. Missing records add nothing, so
// an empty file gives the same 130 K as 800 NUL bytes. A number ends at the first character that
// does not fit, so "12AB" counts as 12, and a last record cut short still counts with what it has.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, BadKeysFiles,
    ::testing::Values(
        BadKeysFile{"missing", [](const TempDir&) {}, " 53/13/0    FILE NOT FOUND - KEYS.FIL ", nullptr},
        BadKeysFile{"a directory", [](const TempDir& d) { std::filesystem::create_directory(d.file("KEYS.FIL")); },
                    " 75/13/0  ", nullptr},
        BadKeysFile{"no read permission",
                    [](const TempDir& d) {
                        d.write("KEYS.FIL", keysFile(kSampleCounts));
                        // No permissions at all: the unprivileged program cannot open the file,
                        // but the listing still works, since a file's size can be had without
                        // reading it.
                        chmod(d.file("KEYS.FIL").c_str(), 0);
                    },
                    " 70/13/0    DISK WRITE PROTECT ", nullptr},
        BadKeysFile{"empty", [](const TempDir& d) { d.write("KEYS.FIL", ""); }, nullptr, "      130 K          0.4"},
        BadKeysFile{"one byte", [](const TempDir& d) { d.write("KEYS.FIL", "7"); }, nullptr, "      133 K          0.4"},
        BadKeysFile{"three records only", [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"1000", "5", "5"})); },
                    nullptr, "      576 K          1.6"},
        BadKeysFile{"last record cut short",
                    [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"0", "", "", "", "", "", "", "", ""}) + "1000"); },
                    nullptr, "      730 K          2.0"},
        BadKeysFile{"binary garbage",
                    [](const TempDir& d) {
                        std::string junk;
                        // 37 is odd, so the values run through all 256 bytes before they repeat:
                        // 11, 48, 85 and so on. The 800 bytes hold each at least three times,
                        // control characters included, and are the same on every run.
                        for (int i = 0; i < 800; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
                        d.write("KEYS.FIL", junk);
                    },
                    nullptr, nullptr},
        BadKeysFile{"ten nines", [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"9999999999"})); }, nullptr,
                    "%4,460,000,256 K        %12388890.0"},
        BadKeysFile{"NUL bytes", [](const TempDir& d) { d.write("KEYS.FIL", std::string(800, '\0')); }, nullptr,
                    "      130 K          0.4"},
        BadKeysFile{"counts with signs", [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"+100", "", "", "-50"})); },
                    nullptr, "      159 K          0.4"},
        BadKeysFile{"fractions", [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"2.5", "", "", "10.75"})); },
                    nullptr, "      134 K          0.4"},
        BadKeysFile{"letters after digits", [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"12AB", "", "", "34X"})); },
                    nullptr, "      146 K          0.4"},
        // The operator divides the K shown by 360: 126 K is 0.35 diskettes,
        // shown as 0.4.
        BadKeysFile{"decimal halves",
                    [](const TempDir& d) {
                        // The rows add up to the total: 576 + 126 + 162 + 18 + 54 = 936 K, and 936
                        // / 360 = 2.6. The four small counts are chosen to fall on a half: 162 /
                        // 360 = 0.45 shows as 0.5, 18 / 360 = 0.05 as 0.1 and 54 / 360 = 0.15 as
                        // 0.2, so halves go away from zero.
                        d.write("KEYS.FIL", keysFile({"1000", "", "", "", "", "", "210", "270", "30", "90"}));
                    },
                    nullptr, "      936 K          2.6",
                    {{7, "        576 K          1.6"},
                     {11, "        126 K          0.4"},
                     {12, "        162 K          0.5"},
                     {13, "         18 K          0.1"},
                     {14, "         54 K          0.2"}}},
        BadKeysFile{"a negative half",
                    [](const TempDir& d) { d.write("KEYS.FIL", keysFile({"0", "", "", "", "", "", "-210"})); },
                    nullptr, "        4 K          0.0",
                    {{7, "        130 K          0.4"}, {11, "       -126 K         -0.4"}}}));

}  // namespace
}  // namespace rvt::test
