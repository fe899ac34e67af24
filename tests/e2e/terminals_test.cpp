// The programs on the terminals their users sit at, as each terminal's
// terminfo entry describes it: every cell as the PC shows it, and only
// sequences the entry has; no control sequence where the terminal cannot
// address its cursor or the output is no terminal; no byte the locale
// cannot show.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "console/terminfo.h"
#include "expected_screens.h"
#include "pty_harness.h"
#include "screen_expect.h"
#include "sequence_audit.h"

namespace rvt::test {
namespace {

struct Terminal {
    const char* term;
    Look look;
    bool colours;  // the display found is a colour one
};
void PrintTo(const Terminal& t, std::ostream* os) { *os << "TERM=" << t.term; }

// The Linux console's own sequences that set its bell's pitch and length,
// which the error tune writes there and terminfo does not describe.
bool setsTheConsoleBell(const std::string& sequence) {
    return std::regex_match(sequence, std::regex("\x1b\\[1[01](;[0-9]+)?\\]"));
}

void expectOnlyTheEntrysSequences(const std::string& output, const TerminalDescription& terminal) {
    for (const auto& s : foreignSequences(output, terminal)) {
        if (terminal.name == "linux" && setsTheConsoleBell(s)) continue;
        ADD_FAILURE() << terminal.name << "'s entry has no " << readable(s);
    }
}

class OnTheTerminal : public ::testing::TestWithParam<Terminal> {};

TEST_P(OnTheTerminal, TheTitleScreen) {
    const Terminal& t = GetParam();
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = {{"TERM", t.term}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << session.output();
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), titleScreen(t.colours ? kTitleColour : kTitleMono), t.look));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
    expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(t.term));
}

TEST_P(OnTheTerminal, TheErrorScreenAndTheEstimate) {
    const Terminal& t = GetParam();
    TempDir dir;
    PtySession session({binary("DSKPLAN")}, {.directory = dir.path(),
                                             .environment = {{"TERM", t.term}, {"RVT_VIDEO_MODE", "2"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
    session.settle();
    if (t.look != Look::Monochrome) {
        EXPECT_TRUE(screenMatches(session.screen(), missingFileScreen(), t.look));
    }
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); }));
    session.settle();
    if (t.look != Look::Monochrome) {
        EXPECT_TRUE(screenMatches(session.screen(), estimateScreen(kEstimateColour, kSampleFigures, kSampleTotals),
                                  t.look));
    }
    session.send("\r");
    EXPECT_EQ(session.waitExit(), 0);
    expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(t.term));
}

TEST_P(OnTheTerminal, TheMenuOverWhatTheShellDrew) {
    const Terminal& t = GetParam();
    TempDir dir;
    PtySession session({binary("MENUCARD")}, {.directory = dir.path(), .environment = {{"TERM", t.term}}});
    session.drawnBefore(kDrawnBeforeTheMenu);
    ASSERT_EQ(session.waitExit(), 0);
    if (t.colours) {
        EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), t.look));
    }
    expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(t.term));
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnTheTerminal,
                         ::testing::Values(Terminal{"xterm-256color", Look::Colours, true},
                                           Terminal{"tmux-256color", Look::Colours, true},
                                           Terminal{"screen-256color", Look::Colours, true},
                                           Terminal{"linux", Look::EightColours, true},
                                           Terminal{"vt100", Look::Monochrome, false}));

// The menu's frame is runs of one double line, in three bytes of UTF-8
// each: repeated by the entry's rep where it has one, written out where it
// has none (tmux and GNU screen), and the frame whole either way.
TEST(FrameRuns, AreRepeatedExactlyWhereTheEntryHasRep) {
    const struct {
        const char* term;
        Look look;
        bool repeats;
    } kCases[] = {{"xterm-256color", Look::Colours, true},
                  {"xterm", Look::EightColours, true},
                  {"tmux-256color", Look::Colours, false},
                  {"screen", Look::EightColours, false}};
    for (const auto& k : kCases) {
        TempDir dir;
        PtySession session({binary("MENUCARD")}, {.directory = dir.path(), .environment = {{"TERM", k.term}}});
        session.drawnBefore(kDrawnBeforeTheMenu);
        ASSERT_EQ(session.waitExit(), 0) << k.term;
        EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), k.look)) << k.term;
        const std::string& output = session.output();
        // A double line, then ESC [ count b.
        const bool repeated = std::regex_search(output, std::regex("\xE2\x95\x90\x1b\\[[0-9]+b"));
        EXPECT_EQ(repeated, k.repeats) << k.term << ": " << readable(output);
    }
}

TEST(UnknownTerminal, IsTakenForThePlainAnsiTerminal) {
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = {{"TERM", "no-such-terminal-here"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << session.output();
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour), Look::EightColours));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
    expectOnlyTheEntrysSequences(session.output(), plainAnsiTerminal());
}

TEST(TwentyFourBitColour, FollowsColortermExceptInsideGnuScreen) {
    // GNU screen hands its programs the COLORTERM of the terminal around it
    // but drops 24-bit colours, which would leave every cell in the
    // terminal's own colours.
    struct Case {
        const char* term;
        bool insideGnuScreen;
        bool rgb;
    };
    for (const Case c : {Case{"xterm-256color", false, true}, Case{"screen-256color", true, false}}) {
        TempDir dir;
        SessionOptions options{.directory = dir.path(), .environment = {{"TERM", c.term}, {"COLORTERM", "truecolor"}}};
        if (c.insideGnuScreen) options.environment["STY"] = "4242.pts-0.shop";
        PtySession session({binary("RVT")}, options);
        ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << c.term;
        session.settle();
        EXPECT_EQ(session.output().find("38;2;") != std::string::npos, c.rgb) << c.term;
        if (!c.rgb) {
            EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour))) << c.term;
        }
        session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0) << c.term;
    }
}

bool holdsOnlyAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(PlainTerminals, DumbOrUnsetTermGetsPlainLinesWithoutAnyControlSequence) {
    for (const char* term : {"dumb", ""}) {
        TempDir dir;
        SessionOptions options{.directory = dir.path(), .environment = {{"TERM", term}}};
        if (!*term) options.unset = {"TERM"};
        PtySession session({binary("DSKPLAN")}, options);
        ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press [ENTER]") != std::string::npos; }))
            << session.output();
        session.settle();
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2) << term;
        const std::string& out = session.output();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << term << ": " << out;
        EXPECT_NE(out.find("────"), std::string::npos) << "the rules in the UTF-8 locale";
        EXPECT_EQ(out.find(std::string(20, ' ') + "\r\n"), std::string::npos) << "trailing blanks dropped";
    }
}

TEST(PlainTerminals, OutputThatIsNoTerminalGetsTwentyFiveLinesPerScreen) {
    TempDir dir;
    PtySession session({binary("MENUCARD"), "BU"},
                       {.directory = dir.path(),
                        .redirections = {{1, Redirection::File, dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC}}});
    ASSERT_EQ(session.waitExit(), 0);
    const std::string out = dir.read("out");
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25) << out;
    EXPECT_NE(out.find("╔"), std::string::npos);
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "nothing on the terminal either";
}

TEST(Locales, TheCLocaleGetsNoByteItCannotShow) {
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt100", "dumb"}) {
        TempDir dir;
        PtySession session({binary("MENUCARD")},
                           {.directory = dir.path(), .environment = {{"TERM", term}, {"LC_ALL", "C"}}});
        ASSERT_EQ(session.waitExit(), 0) << term;
        EXPECT_TRUE(holdsOnlyAscii(session.output())) << term;
        if (std::string(term) != "dumb") {
            // The double frame through the line-drawing set, as single lines.
            EXPECT_EQ(session.screen().rowText(1, 1, 3), "┌──") << term;
            EXPECT_EQ(session.screen().rowText(2, 1, 1), "│") << term;
            expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(term));
        } else {
            EXPECT_NE(session.output().find("+" + std::string(20, '-')), std::string::npos) << "the nearest ASCII";
        }
    }
}

TEST(LightTheme, NoCellShowsTheTerminalsOwnColoursWhereThePcShowsAColour) {
    for (const char* term : {"xterm-256color", "screen-256color", "linux"}) {
        const Look look = std::string(term) == "linux" ? Look::EightColours : Look::Colours;
        TempDir dir;
        dir.write("KEYS.FIL", keysFile(kSampleCounts));
        PtySession session({binary("DSKPLAN")},
                           {.directory = dir.path(),
                            .environment = {{"TERM", term}, {"RVT_VIDEO_MODE", "2"}},
                            .defaultColours = std::pair<std::uint32_t, std::uint32_t>{0x1A1A1A, 0xFAFAF0}});
        ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); })) << term;
        session.settle();
        const ExpectedScreen expected = estimateScreen(kEstimateColour, kSampleFigures, kSampleTotals);
        EXPECT_TRUE(screenMatches(session.screen(), expected, look)) << term;
        EXPECT_TRUE(noHolesInThePcColours(session.screen(), expected)) << term;
        EXPECT_NE(session.screen().shownColour(session.screen().cell(12, 40).background, false), 0xFAFAF0u) << term;
        session.send("\r");
        EXPECT_EQ(session.waitExit(), 0);
    }
}

TEST(WindowSize, AnXtermOneRowShortIsAskedOnceToGrow) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.rows = 24, .directory = dir.path()});
    const std::string request = "\x1b[8;25;80t";
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(request) != std::string::npos; }))
        << session.output();
    session.resize(25, 80);  // as the window manager does
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << session.output();
    EXPECT_EQ(session.output().find(request), session.output().rfind(request)) << "asked once";
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WindowSize, ATerminalThatDoesNotGrowGetsAMessageSayingWhatToDo) {
    for (const char* term : {"xterm-256color", "screen-256color"}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.rows = 24, .directory = dir.path(), .environment = {{"TERM", term}}});
        ASSERT_EQ(session.waitExit(10s), 1) << term;
        const std::string& out = session.output();
        EXPECT_NE(out.find("80 x 24"), std::string::npos) << out;
        EXPECT_NE(out.find("make the window larger"), std::string::npos) << out;
        const bool asked = out.find("\x1b[8;") != std::string::npos;
        EXPECT_EQ(asked, std::string(term) == "xterm-256color") << term << ": only a terminal like xterm is asked";
    }
}

TEST(WindowSize, ShrinkingShowsANoticeAndGrowingRepaints) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    session.resize(20, 70);
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(1, 1, 13) == "The window is"; }))
        << session.screen().rowText(1);
    EXPECT_NE(session.screen().rowText(1).find("70 x 20"), std::string::npos);
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ") << "no half-drawn screen";
    session.send("q");  // a key meanwhile is taken as ever
    session.settle();
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ");
    session.resize(25, 80);
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WindowSize, EndingWhileTooSmallLeavesTheNotice) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    session.resize(20, 70);
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(1, 1, 13) == "The window is"; }));
    session.settle();
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ") << "no screen drawn into the small window";
    EXPECT_TRUE(session.screen().cursorVisible());
}

}  // namespace
}  // namespace rvt::test
