// The programs on the terminals their users sit at, as each terminal's
// terminfo entry describes it: every cell as the PC shows it, and only
// sequences the entry has; no control sequence where the terminal cannot
// address its cursor or the output is no terminal; no byte the locale
// cannot show.

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <span>
#include <sstream>

#include "terminfo.h"
#include "expected_screens.h"
#include "needed_entries.h"
#include "keys_file.h"
#include "pty_harness.h"
#include "screen_expect.h"
#include "sequence_audit.h"

namespace rvt::test {
namespace {

// One row of the parameter table. The two last fields are used apart: look goes to screenMatches,
// which compares the cells, while colours picks the expected screen, kTitleColour or kTitleMono,
// and decides whether the menu is compared at all.
struct Terminal {
    const char* term;
    Look look;
    bool colours;  // the display found is a colour one
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Terminal. Without it a failure would show the struct as raw bytes instead of
// the terminal's name.
void PrintTo(const Terminal& t, std::ostream* os) { *os << "TERM=" << t.term; }

// The Linux console's own sequences that set its bell's pitch and length,
// which the error tune writes there and terminfo does not describe.
bool setsTheConsoleBell(const std::string& sequence) {
    // The whole sequence has to match, not a part of it: ESC [ 10 ; 750 ] and ESC [ 11 ] pass, ESC
    // [ 12 ] does not. The closing bracket ends these, where an ordinary control sequence ends in
    // a letter such as m.
    return std::regex_match(sequence, std::regex("\x1b\\[1[01](;[0-9]+)?\\]"));
}

// Reports each foreign sequence as a failure of its own and lets the test go on, so one run names
// them all. The tests call it after waitExit, so that what a program sends while it ends is
// checked too.
void expectOnlyTheEntrysSequences(const std::string& output, const TerminalDescription& terminal) {
    for (const auto& s : foreignSequences(output, terminal)) {
        if (terminal.name == "linux" && setsTheConsoleBell(s)) continue;
        ADD_FAILURE() << terminal.name << "'s entry has no " << readable(s);
    }
}

// The fixture keeps no state: each test opens its own directory and its own session, so the
// terminals cannot influence one another.
class OnTheTerminal : public ::testing::TestWithParam<Terminal> {};

TEST_P(OnTheTerminal, TheTitleScreen) {
    const Terminal& t = GetParam();
    RVT_SKIP_WITHOUT_ENTRIES(t.term);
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
    RVT_SKIP_WITHOUT_ENTRIES(t.term);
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
        EXPECT_TRUE(screenMatches(session.screen(), estimateScreen(kEstimateColour),
                                  t.look));
    }
    session.send("\r");
    EXPECT_EQ(session.waitExit(), 0);
    expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(t.term));
}

TEST_P(OnTheTerminal, TheMenuOverWhatTheShellDrew) {
    const Terminal& t = GetParam();
    RVT_SKIP_WITHOUT_ENTRIES(t.term);
    TempDir dir;
    PtySession session({binary("MENUCARD")}, {.directory = dir.path(), .environment = {{"TERM", t.term}}});
    session.drawnBefore(kDrawnBeforeTheMenu);
    ASSERT_EQ(session.waitExit(), 0);
    if (t.colours) {
        EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), t.look));
    }
    expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(t.term));
}

// Three tests over five terminals give fifteen runs. vt100 is the one row without colours: it is
// compared with the monochrome title, while the other two tests check only its course and its
// sequences. linux has colours, but is compared as a terminal of eight.
INSTANTIATE_TEST_SUITE_P(Terminals, OnTheTerminal,
                         ::testing::Values(Terminal{"xterm-256color", Look::Colours, true},
                                           Terminal{"tmux-256color", Look::Colours, true},
                                           Terminal{"screen-256color", Look::Colours, true},
                                           Terminal{"linux", Look::EightColours, true},
                                           Terminal{"vt100", Look::Monochrome, false}));

// A window larger than the screen shows it in its top-left 80 x 25 cells,
// cell for cell as a window of that size shows it, and nothing beyond: no
// row runs on past its 80th column, as it would where the terminal's own
// wrap at a row's end were taken for granted.
TEST(LargerWindows, ShowTheScreenInTheirTopLeftCellsAsTheScreensOwnSizeDoes) {
    struct Program {
        std::string name;
        std::vector<std::string> argv;
        std::function<bool(const VtermScreen&)> drawn;  // none: the program ends by itself
    };
    // The order matters: the resizing part at the end of this test takes DSKPLAN as programs[4],
    // so a program added before it would change what that part runs.
    const std::vector<Program> programs = {
        {"MENUCARD", {binary("MENUCARD")}, nullptr},
        {"MENUCARD BU", {binary("MENUCARD"), "BU"}, nullptr},
        {"RVT3", {binary("RVT3")}, showsWarning},
        {"RVT", {binary("RVT")}, showsTitlePrompt},
        {"DSKPLAN", {binary("DSKPLAN")}, showsClosingPrompt},
    };
    // Rows come before columns here, while the failure messages say columns x rows. Each window is
    // wider than 80 columns, 81 being the closest case, and some keep 25 rows so that only the
    // width differs.
    const struct {
        const char* term;
        int rows, columns;
    } kWindows[] = {{"xterm-256color", 25, 81}, {"xterm-256color", 30, 100}, {"tmux-256color", 43, 132},
                    {"screen-256color", 25, 120}, {"linux", 30, 100}, {"vt100", 25, 132}};
    // Runs a program in a fresh session and returns the window's cells row by row, so that cell
    // (r, c) stands at (r - 1) * columns + c - 1. KEYS.FIL is written for all the programs, which
    // lets DSKPLAN come to its estimate without the error screen. Programs that wait for a key are
    // read while they wait.
    const auto shown = [](const Program& program, const char* term, int rows, int columns) {
        TempDir dir;
        dir.write("KEYS.FIL", keysFile(kSampleCounts));
        PtySession session(program.argv, {.rows = rows,
                                          .columns = columns,
                                          .directory = dir.path(),
                                          .environment = {{"TERM", term}, {"RVT_VIDEO_MODE", "2"}}});
        // An empty std::function tests as false, so a program without a drawn check is read after
        // its exit instead.
        if (program.drawn) {
            // EXPECT and not ASSERT: a fatal assertion leaves by a return without a value, which
            // does not compile in a lambda that returns the cells.
            EXPECT_TRUE(session.waitFor([&] { return program.drawn(session.screen()); }))
                << program.name << " in " << columns << " x " << rows;
            session.settle();
        } else {
            EXPECT_EQ(session.waitExit(), 0) << program.name << " in " << columns << " x " << rows;
        }
        std::vector<ShownCell> cells;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) cells.push_back(session.screen().cell(r, c));
        }
        return cells;
    };
    // Both cells come from the same kind of terminal, so their attributes can be compared exactly,
    // with no Look to allow for fewer colours.
    const auto same = [](const ShownCell& a, const ShownCell& b) {
        return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background &&
               a.blink == b.blink && a.bold == b.bold && a.underline == b.underline && a.reverse == b.reverse;
    };
    // The window's top-left cells as the 80 x 25 window shows them, and
    // nothing beyond them but blanks (in whatever colour a clear leaves).
    const auto expectTheScreenIn = [&](const std::vector<ShownCell>& larger, const std::vector<ShownCell>& screenSized,
                                       int rows, int columns, const std::string& what) {
        // Four differences are enough to show what is wrong. A screen shifted by one column could
        // otherwise report most of its 2000 cells.
        int wrong = 0;
        for (int r = 1; r <= rows && wrong < 4; ++r) {
            for (int c = 1; c <= columns && wrong < 4; ++c) {
                // The two vectors have different row lengths, so each needs its own index. In a
                // window of 100 columns, row 2 column 1 is element 100 here but element 80 of
                // screenSized.
                const ShownCell& got = larger[static_cast<std::size_t>((r - 1) * columns + c - 1)];
                const bool inside = r <= kRows && c <= kColumns;
                // The conditional takes in the whole || expression as its second branch. Beyond
                // the screen only the glyph is looked at: a space or 0 counts as blank, whatever
                // the cell's colours.
                const bool right = inside ? same(got, screenSized[static_cast<std::size_t>((r - 1) * kColumns + c - 1)])
                                          : got.glyph == ' ' || got.glyph == 0;
                if (right) continue;
                ++wrong;
                ADD_FAILURE() << what << ": row " << r << " column " << c << " differs from the 80 x 25 window's"
                              << (inside ? "" : " (beyond the screen: not blank)");
            }
        }
    };
    // Each pair of program and window takes two sessions, the larger one and one of 80 x 25 on the
    // same TERM, so that a difference can come from the size alone and not from the terminal.
    for (const Program& program : programs) {
        for (const auto& w : kWindows) {
            expectTheScreenIn(shown(program, w.term, w.rows, w.columns), shown(program, w.term, kRows, kColumns),
                              w.rows, w.columns,
                              program.name + " on " + w.term + " in " + std::to_string(w.columns) + " x " +
                                  std::to_string(w.rows));
        }
    }
    // A window made larger while the program waits: the screen drawn again
    // in its top-left cells.
    for (const char* term : {"xterm-256color", "tmux-256color"}) {
        const Program& estimate = programs[4];
        TempDir dir;
        dir.write("KEYS.FIL", keysFile(kSampleCounts));
        // No size is given, and the cells below are read as kRows by kColumns: this part rests on
        // the session's default window being that of the screen.
        PtySession session(estimate.argv, {.directory = dir.path(),
                                           .environment = {{"TERM", term}, {"RVT_VIDEO_MODE", "2"}}});
        ASSERT_TRUE(session.waitFor([&] { return estimate.drawn(session.screen()); })) << estimate.name;
        session.settle();
        std::vector<ShownCell> before;
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) before.push_back(session.screen().cell(r, c));
        }
        constexpr int kRowsAfter = 30, kColumnsAfter = 100;
        session.resize(kRowsAfter, kColumnsAfter);
        // There is no text to wait for after the resize, because the closing prompt is on the
        // screen before and after it. Only settle separates the old picture from the new one.
        session.settle();
        std::vector<ShownCell> after;
        for (int r = 1; r <= kRowsAfter; ++r) {
            for (int c = 1; c <= kColumnsAfter; ++c) after.push_back(session.screen().cell(r, c));
        }
        // The cells saved before the resize take the place of the 80 x 25 session used above, so
        // the program has to restore its own picture and leave the added 20 columns and 5 rows
        // blank.
        expectTheScreenIn(after, before, kRowsAfter, kColumnsAfter,
                          std::string("DSKPLAN on ") + term + " made 100 x 30 while it waits");
    }
}

// The menu's frame is runs of one double line, in three bytes of UTF-8
// each: repeated by the entry's rep where it has one, written out where it
// has none (tmux and GNU screen), and the frame whole either way.
TEST(FrameRuns, AreRepeatedExactlyWhereTheEntryHasRep) {
    // The screen has to match in all four cases, while repeats states which way the runs went out.
    // Each group has a terminal of many colours and one of eight, so that colour and repetition
    // are not tied together.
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
        // Checked in both directions. The picture is the same whether a run is repeated or written
        // out, so the comparison above cannot tell which was used; only the raw bytes can.
        EXPECT_EQ(repeated, k.repeats) << k.term << ": " << readable(output);
    }
}

// With no entry to read for this name, the sequences are checked against plainAnsiTerminal()
// instead of terminfoDescription, and the colours are compared as those of a terminal of eight.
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
        // GNU screen sets STY for the programs inside it, so setting it here imitates such a
        // session without starting one. The case also has a screen TERM, so it does not tell which
        // of the two signs the program goes by.
        if (c.insideGnuScreen) options.environment["STY"] = "4242.pts-0.shop";
        PtySession session({binary("RVT")}, options);
        ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << c.term;
        session.settle();
        // 38;2; opens a foreground given as red, green and blue values. It has to appear in the
        // first case and must be absent in the second, although COLORTERM says truecolor in both.
        EXPECT_EQ(session.output().find("38;2;") != std::string::npos, c.rgb) << c.term;
        // Without 24-bit colours the title still has to come out in its own colours: the absence
        // of the sequence alone would also be met by a screen with no colours at all.
        if (!c.rgb) {
            EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour))) << c.term;
        }
        session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0) << c.term;
    }
}

// Entries whose capabilities take parameters the renderer does not pass: a
// string (%s, %l), which the terminfo library would read as a pointer, or
// one beyond those passed, which it would read from beyond the arguments.
struct HostileEntry {
    // Serves twice: as the entry's name in the source given to tic, and as the TERM the programs
    // are started with.
    const char* name;
    const char* capabilities;  // terminfo source, on top of xterm-256color's
    bool addressed;            // the cursor is still addressed: a drawn screen, not plain lines
    bool colours;              // the colours are still set, as the sixteen ANSI ones
    bool trueColour;           // COLORTERM asks for 24-bit colours
};

// Each string ends in a comma because use=xterm-256color follows it, and a capability given before
// use= takes precedence over the inherited one. A bad cup costs the screen, a bad setaf or setab
// only the colours, and the bad shortcuts of rvt-hostile-counted neither. That row alone has
// colours set, so it alone has its cells compared.
const HostileEntry kHostileEntries[] = {
    {"rvt-hostile-colours", R"(setaf=\E[3%p1%sm, setab=\E[4%p1%sm,)", true, false, false},
    {"rvt-hostile-length", R"(setaf=\E[3%p1%l%dm,)", true, false, false},
    {"rvt-hostile-ninth", R"(setaf=\E[38;5;%p9%dm,)", true, false, false},
    {"rvt-hostile-formatted", R"(setab=\E[4%p1%:-3sm,)", true, false, false},
    {"rvt-hostile-cup", R"(cup=\E[%i%p1%s;%p2%dH,)", false, false, false},
    {"rvt-hostile-cup-seventh", R"(cup=\E[%i%p1%d;%p7%dH,)", false, false, false},
    {"rvt-hostile-counted",
     R"(rep=%p1%s\E[%p2%{1}%-%db, ech=\E[%p1%sX, hpa=\E[%p1%sG, vpa=\E[%p1%sd, cuf=\E[%p1%sC, cub=\E[%p3%dD, ich=\E[%p1%s@,)",
     true, true, false},
    {"rvt-hostile-rgb", R"(setrgbf=\E[38;2;%p1%s;%p2%d;%p3%dm, setrgbb=\E[48;2;%p1%d;%p2%d;%p9%dm,)", true, false,
     true},
};

// The hostile entries compiled into a directory of their own, as a user's
// TERMINFO or ~/.terminfo holds them.
class HostileTerminfo {
public:
    explicit HostileTerminfo(std::span<const HostileEntry> entries = kHostileEntries) {
        std::string source;
        for (const auto& e : entries) {
            source += std::string(e.name) + "|a hostile entry,\n\t" + e.capabilities + " use=xterm-256color,\n";
        }
        dir_.write("hostile.src", source);
        const std::string command = "tic -x -o '" + dir_.path() + "' '" + dir_.file("hostile.src") + "' 2>&1";
        compiled_ = std::system(command.c_str()) == 0;
    }
    bool compiled() const { return compiled_; }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    bool compiled_ = false;
};

// MENUCARD or DSKPLAN on a shop with the sample keys file, under
// `environment`: the menu painted, or the estimate shown and ENTER taken;
// `check` is given the session once the program has ended normally.
template <class Check>
void runOnTheSampleShop(const char* program, const std::map<std::string, std::string>& environment, Check check) {
    TempDir dir;
    dir.write("KEYS.FIL", keysFile(kSampleCounts));
    PtySession session({binary(program)}, {.directory = dir.path(), .environment = environment});
    session.drawnBefore(kDrawnBeforeTheMenu);
    if (std::string(program) == "DSKPLAN") {
        ASSERT_TRUE(session.waitFor([&] {
            return session.output().find("Press [ENTER] to continue with Back-up") != std::string::npos;
        })) << session.output();
        session.settle();
        session.send("\r");
    }
    EXPECT_EQ(session.waitExit(), 0) << program;
    check(session);
}

TEST(HostileEntries, EveryProgramDrawsItsScreenAndEndsNormally) {
    HostileTerminfo terminfo;
    ASSERT_TRUE(terminfo.compiled());
    // The description as the programs read it, for the sequences they may send.
    setenv("TERMINFO", terminfo.path().c_str(), 1);
    for (const HostileEntry& e : kHostileEntries) {
        SCOPED_TRACE(e.name);
        auto description = terminfoDescription(e.name);
        ASSERT_TRUE(description);
        EXPECT_EQ(description->addressesCursor(), e.addressed);
        if (e.trueColour) {
            EXPECT_TRUE(description->setRgbForeground.empty());
        }
        // The entry's sequences, and for 24-bit colours the renderer's own
        // forms that stand in for the entry's, each with values of a colour.
        const auto expectOnlyItsSequences = [&](const std::string& output) {
            // A foreground, a background, or both merged into one rendition.
            const std::regex rgb("\x1b\\[[34]8;2;\\d+;\\d+;\\d+(;[34]8;2;\\d+;\\d+;\\d+)?m");
            const std::regex number("\\d+");
            const auto valuesFitAColour = [&number](const std::string& sequence) {
                const auto end = std::sregex_iterator();
                for (auto v = std::sregex_iterator(sequence.begin(), sequence.end(), number); v != end; ++v) {
                    if (std::stoi(v->str()) > 255) return false;
                }
                return true;
            };
            for (const auto& sequence : foreignSequences(output, *description)) {
                const bool isRgb = e.trueColour && std::regex_match(sequence, rgb) && valuesFitAColour(sequence);
                if (!isRgb) ADD_FAILURE() << "the entry has no " << readable(sequence);
            }
        };
        std::map<std::string, std::string> environment = {{"TERM", e.name}, {"TERMINFO", terminfo.path()}};
        if (e.trueColour) environment["COLORTERM"] = "truecolor";
        {
            TempDir dir;
            PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = environment});
            const auto prompted = [&] {
                return e.addressed ? showsTitlePrompt(session.screen())
                                   : session.output().find("Press [ENTER] to continue") != std::string::npos;
            };
            ASSERT_TRUE(session.waitFor(prompted)) << session.output();
            session.settle();
            if (e.addressed && e.colours) {
                EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour), Look::Colours));
            }
            session.send("\x1b");
            EXPECT_EQ(session.waitExit(), 0);
            if (e.addressed) {
                expectOnlyItsSequences(session.output());
            } else {
                EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << "plain lines";
            }
        }
        for (const char* program : {"MENUCARD", "DSKPLAN"}) {
            runOnTheSampleShop(program, environment, [&](PtySession& session) {
                if (e.addressed && e.colours && std::string(program) == "MENUCARD") {
                    EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), Look::Colours));
                }
                if (e.addressed) expectOnlyItsSequences(session.output());
            });
        }
    }
    unsetenv("TERMINFO");
}

// The entries ncurses reads as it reads them: one held in TERMINFO itself
// (its compiled bytes in hexadecimal), and one whose offset of a standard
// string (ech) lies past its table, which ncurses reads without that one
// string, as infocmp shows. Each program draws its screen as the entry that
// ncurses reads says, with no sequence the entry lacks.
TEST(EntriesAsTheLibraryReadsThem, AnEntryInTerminfoAndOneWithAStringPastItsTableDraw) {
    TempDir dir;
    // Its cursor addressing in the form ending in f, which tells the entry
    // from any other the programs might take instead.
    dir.write("read.src", "rvt-read|an entry read as ncurses reads it,\n\tcup=\\E[%i%p1%d;%p2%df, use=xterm-256color,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + dir.file("tree") + "' '" + dir.file("read.src") + "' 2>&1").c_str()), 0);
    const std::string bytes = dir.read("tree/r/rvt-read");
    std::string hex = "hex:";
    for (const char byte : bytes) {
        constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[static_cast<unsigned char>(byte) >> 4];
        hex += kDigits[static_cast<unsigned char>(byte) & 15];
    }
    // term(5): after the 12-byte header, the names, the flags, the numbers
    // (from an even byte, each of 2 or 4 bytes) and the strings' offsets,
    // of which ech's is the 38th.
    const auto field = [&bytes](std::size_t i) {
        return static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8;
    };
    const std::size_t numberBytes = field(0) == 01036 ? 4 : 2;
    std::size_t numbersAt = 12 + static_cast<std::size_t>(field(1) + field(2));
    numbersAt += numbersAt % 2;
    constexpr std::size_t kEraseCharacters = 37;
    const std::size_t echAt = numbersAt + numberBytes * static_cast<std::size_t>(field(3)) + 2 * kEraseCharacters;
    std::string past = bytes;
    past[echAt] = '\0';
    past[echAt + 1] = '\x70';
    std::filesystem::create_directories(dir.file("past/r"));
    dir.write("past/r/rvt-read", past);
    const std::string shown = [&] {
        std::string out;
        if (FILE* p = popen(("infocmp -x -1 -A '" + dir.file("past") + "' rvt-read 2>&1").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }();
    ASSERT_NE(shown.find("\tel="), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\tech="), std::string::npos) << shown;

    struct Case {
        const char* what;
        std::string terminfo;
        bool eraseCharacters;
    };
    for (const Case& c : {Case{"TERMINFO=hex:", hex, true}, Case{"ech past its table", dir.file("past"), false}}) {
        SCOPED_TRACE(c.what);
        setenv("TERMINFO", c.terminfo.c_str(), 1);
        const auto description = terminfoDescription("rvt-read");
        unsetenv("TERMINFO");
        ASSERT_TRUE(description);
        EXPECT_EQ(!description->eraseCharacters.empty(), c.eraseCharacters);
        EXPECT_EQ(description->colours, 256);
        TempDir home;
        PtySession session({binary("MENUCARD")},
                           {.directory = home.path(), .environment = {{"TERM", "rvt-read"}, {"TERMINFO", c.terminfo}}});
        session.drawnBefore(kDrawnBeforeTheMenu);
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), Look::Colours));
        EXPECT_TRUE(std::regex_search(session.output(), std::regex("\x1b\\[\\d+;\\d+f"))) << "the entry's cup";
        for (const auto& sequence : foreignSequences(session.output(), *description)) {
            ADD_FAILURE() << "the entry has no " << readable(sequence);
        }
    }
}

// Entries whose forms the terminfo library cannot fill in safely: a setab
// that divides the least integer by -1 through a variable (tiparm dies of
// SIGFPE; here it comes to the colour number, as the form means), a
// termcap-style setaf that takes its numbers from a stack the renderer
// never filled (tiparm sends what lies beyond its arguments; here the
// colours are taken as absent), and a cup that adds 1 twice (terminfo adds
// it once).
const HostileEntry kTrappingEntries[] = {
    {"rvt-least-by-minus-one", R"(setab=\E[4%p1%{2147483647}%{1}%+%Pa%ga%{0}%{1}%-%/%{0}%*%+%dm,)", true, true, false},
    {"rvt-termcap-colours", R"(setaf=\E[3%d;%dm,)", true, false, false},
    {"rvt-twice-incremented", R"(cup=\E[%i%i%p1%d;%p2%dH,)", true, true, false},
};

// The numbers in the control sequences of `output`: each one a program may
// send (a row, a column, a count, a colour), none beyond 255.
std::vector<std::string> numbersNotGiven(const std::string& output) {
    std::vector<std::string> found;
    const std::regex sequence("\x1b\\[[0-9;?]*[A-Za-z@]");
    const std::regex number("\\d+");
    const auto end = std::sregex_iterator();
    for (auto s = std::sregex_iterator(output.begin(), output.end(), sequence); s != end; ++s) {
        const std::string text = s->str();
        for (auto n = std::sregex_iterator(text.begin(), text.end(), number); n != end; ++n) {
            if (n->str().size() > 3 || std::stoi(n->str()) > 255) found.push_back(readable(text));
        }
    }
    return found;
}

// Every cell's glyph where the expectation has it, whatever its colours:
// the screen of a terminal left without colours.
::testing::AssertionResult showsTheGlyphsOf(const VtermScreen& shown, const ExpectedScreen& expected) {
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            if (shown.cell(r, c).glyph != expected.at(r, c).glyph) {
                return ::testing::AssertionFailure() << "row " << r << " column " << c << " differs";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(HostileEntries, FormsTheLibraryCannotFillInSafelyStillDrawEveryScreen) {
    HostileTerminfo terminfo(kTrappingEntries);
    ASSERT_TRUE(terminfo.compiled());
    setenv("TERMINFO", terminfo.path().c_str(), 1);
    for (const HostileEntry& e : kTrappingEntries) {
        SCOPED_TRACE(e.name);
        const auto description = terminfoDescription(e.name);
        ASSERT_TRUE(description);
        EXPECT_EQ(description->hasColours(), e.colours);
        EXPECT_TRUE(description->addressesCursor());
        const Look look = Look::Colours;
        const auto expectOnlyNumbersGiven = [&](const std::string& output, const char* program) {
            for (const auto& sequence : foreignSequences(output, *description)) {
                ADD_FAILURE() << program << ": the entry has no " << readable(sequence);
            }
            for (const auto& sequence : numbersNotGiven(output)) {
                ADD_FAILURE() << program << ": a number no program gave in " << sequence;
            }
        };
        const std::map<std::string, std::string> environment = {{"TERM", e.name}, {"TERMINFO", terminfo.path()}};
        {
            TempDir dir;
            PtySession session({binary("RVT")}, {.directory = dir.path(), .environment = environment});
            ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << session.output();
            session.settle();
            if (e.colours) {
                EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour), look));
            } else {
                EXPECT_TRUE(showsTheGlyphsOf(session.screen(), titleScreen(kTitleColour)));
            }
            session.send("\x1b");
            EXPECT_EQ(session.waitExit(), 0);
            expectOnlyNumbersGiven(session.output(), "RVT");
        }
        for (const char* program : {"MENUCARD", "DSKPLAN"}) {
            runOnTheSampleShop(program, environment, [&](PtySession& session) {
                if (std::string(program) == "MENUCARD") {
                    if (e.colours) {
                        EXPECT_TRUE(screenMatches(session.screen(), menuScreen(false, 14, 79), look));
                    } else {
                        EXPECT_TRUE(showsTheGlyphsOf(session.screen(), menuScreen(false, 14, 79)));
                    }
                }
                expectOnlyNumbersGiven(session.output(), program);
            });
        }
    }
    unsetenv("TERMINFO");
}

// The cast matters where char is signed: a byte such as 0xE2 would be negative there and pass as
// less than 0x80. Control characters, ESC among them, count as ASCII here.
bool holdsOnlyAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(PlainTerminals, DumbOrUnsetTermGetsPlainLinesWithoutAnyControlSequence) {
    for (const char* term : {"dumb", ""}) {
        TempDir dir;
        SessionOptions options{.directory = dir.path(), .environment = {{"TERM", term}}};
        // The empty string in the list marks the run in which TERM is to be missing altogether,
        // not merely empty.
        if (!*term) options.unset = {"TERM"};
        PtySession session({binary("DSKPLAN")}, options);
        ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press [ENTER]") != std::string::npos; }))
            << session.output();
        session.settle();
        // The directory has no KEYS.FIL, so the prompt is the one of the error. A key other than
        // Enter gives up there, and the program ends with status 2.
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2) << term;
        const std::string& out = session.output();
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << term << ": " << out;
        EXPECT_NE(out.find("────"), std::string::npos) << "the rules in the UTF-8 locale";
        // The terminal line turns each newline into CR LF, so that pair ends a line here. Twenty
        // blanks before it would mean that a row was written out to its full width.
        EXPECT_EQ(out.find(std::string(20, ' ') + "\r\n"), std::string::npos) << "trailing blanks dropped";
    }
}

TEST(PlainTerminals, EntriesThatDescribeNoScreenGetPlainLines) {
    // Hard-copy and generic entries, which the terminfo library refuses, and
    // one with neither cursor addressing nor a way home.
    TempDir terminfo;
    // The doubled backslashes leave \E, \r and \n for tic to read, while the single ones are real
    // tabs and newlines of the source. rvt-hardcopy has a usable cup on purpose: its hc flag alone
    // has to be enough for plain lines.
    terminfo.write("plain.src",
                   "rvt-hardcopy|a printing terminal with cursor addressing,\n\thc, cup=\\E[%i%p1%d;%p2%dH, "
                   "use=xterm-256color,\n"
                   "rvt-generic|a generic modem line,\n\tgn, am, cols#80, bel=^G, cr=\\r, use=dumb,\n"
                   "rvt-glass|a glass teletype,\n\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + terminfo.path() + "' '" + terminfo.file("plain.src") + "' 2>&1").c_str()),
              0);
    // The first two names are not in the source above, so they have to be found in the system's
    // own terminfo database, beyond the directory TERMINFO names.
    for (const char* term : {"unknown", "lpr", "rvt-hardcopy", "rvt-generic", "rvt-glass"}) {
        TempDir dir;
        PtySession session({binary("DSKPLAN")}, {.directory = dir.path(),
                                                .environment = {{"TERM", term}, {"TERMINFO", terminfo.path()}}});
        ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press [ENTER]") != std::string::npos; }))
            << term << ": " << session.output();
        session.settle();
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2) << term;
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << term << ": " << session.output();
    }
}

// A group other than the one the tests act with, for a set-group-id
// program: any for root, else one of the user's supplementary groups.
std::optional<gid_t> anotherGroup() {
    // Root may give a file to any group, so 65534 serves unless the process already acts with it,
    // in which case 0 does. Another user can give a file only to a group he belongs to, hence the
    // search below.
    if (geteuid() == 0) return getegid() == 65534 ? 0 : 65534;
    gid_t groups[64];
    const int count = getgroups(64, groups);
    // If getgroups fails, for instance because there are more than 64 groups, it returns -1, the
    // loop does not run and the caller gets no group, which makes the test skip itself.
    for (int i = 0; i < count; ++i) {
        if (groups[i] != getegid()) return groups[i];
    }
    return std::nullopt;
}

// An entry in TERMINFO is the user's: a program that runs with its own
// rights finds it there, a set-group-id one never looks there (the entry
// without cursor addressing would give plain lines; the name without an
// installed entry gives the plain ANSI terminal).
TEST(PlainTerminals, ASetGroupIdProgramTakesNoEntryFromTheEnvironment) {
    TempDir terminfo;
    terminfo.write("glass.src", "rvt-glass|a glass teletype,\n\tam, cols#80, lines#24, bel=^G, cr=\\r, cud1=\\n,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + terminfo.path() + "' '" + terminfo.file("glass.src") + "' 2>&1").c_str()),
              0);
    TempDir dir;
    struct statvfs mount {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &mount), 0);
    const auto group = anotherGroup();
    // On a file system mounted nosuid the kernel ignores the set-group-id bit. The copy would then
    // run with the user's own rights and fail the test for a reason that is not the program's.
    if ((mount.f_flag & ST_NOSUID) != 0 || !group) GTEST_SKIP() << "no set-group-id program can run here";
    const std::string plain = binary("MENUCARD");
    const std::string setGroupId = dir.copyOfProgram("MENUCARD");
    // The owner stays as it is, which is what -1 asks for. The group has to be set before the
    // mode, because changing a program's group can clear its set-group-id bit.
    ASSERT_EQ(chown(setGroupId.c_str(), static_cast<uid_t>(-1), *group), 0);
    ASSERT_EQ(chmod(setGroupId.c_str(), 02755), 0);
    // Both runs get the same TERM and TERMINFO and differ only in the rights of the program, so a
    // difference in the output comes from those rights.
    for (const bool elevated : {false, true}) {
        PtySession session({elevated ? setGroupId : plain},
                           {.directory = dir.path(),
                            .environment = {{"TERM", "rvt-glass"}, {"TERMINFO", terminfo.path()}}});
        EXPECT_EQ(session.waitExit(), 0) << session.output();
        const bool plainLines = session.output().find('\x1b') == std::string::npos;
        // With its own rights the program finds rvt-glass and sends no ESC. The set-group-id copy
        // does not, and its output has to contain ESC as on the plain ANSI terminal.
        EXPECT_EQ(plainLines, !elevated) << (elevated ? "set-group-id: " : "own rights: ") << session.output();
        EXPECT_NE(session.output().find("\xe2\x95\x94"), std::string::npos) << "the menu's frame is drawn";
    }
}

TEST(PlainTerminals, OutputThatIsNoTerminalGetsTwentyFiveLinesPerScreen) {
    TempDir dir;
    // Only descriptor 1 goes to the file, and the session still has its terminal. That is why the
    // file and the terminal's own output are both checked for ESC.
    PtySession session({binary("MENUCARD"), "BU"},
                       {.directory = dir.path(),
                        .redirections = {{1, Redirection::File, dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC}}});
    ASSERT_EQ(session.waitExit(), 0);
    const std::string out = dir.read("out");
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
    // Each row of the screen ends in one newline, so a single screen gives exactly 25. The absence
    // of CR above shows that the program writes bare newlines and leaves the rest to a terminal.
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
        // This does not contradict the frame found on the screen below: in the line-drawing set
        // the letters l, q and x are shown as a corner and as lines, so ASCII bytes are enough for
        // it.
        EXPECT_TRUE(holdsOnlyAscii(session.output())) << term;
        if (std::string(term) != "dumb") {
            // The double frame through the line-drawing set, as single lines.
            EXPECT_EQ(session.screen().rowText(1, 1, 3), "┌──") << term;
            EXPECT_EQ(session.screen().rowText(2, 1, 1), "│") << term;
            expectOnlyTheEntrysSequences(session.output(), *terminfoDescription(term));
        } else {
            // A dumb terminal has no line-drawing set to switch to, so the frame's corner becomes
            // a plus sign and its line a run of hyphens.
            EXPECT_NE(session.output().find("+" + std::string(20, '-')), std::string::npos) << "the nearest ASCII";
        }
    }
}

// The display cells each character of the bytes takes in a locale, control
// sequences left out; -1 for bytes that are no character of it.
std::vector<int> cellWidths(const std::string& bytes, locale_t locale) {
    std::vector<int> widths;
    // mbrtowc and wcwidth follow the thread's locale, so it is switched for the length of this
    // function. The loop has no early return, so the line before the final return always puts the
    // old one back.
    const locale_t before = uselocale(locale);
    mbstate_t state{};
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\x1b') {
            // ESC, an introducer, parameters, and a final byte.
            ++i;
            // An introducer is followed by at least one more byte. ESC ( 0 is three bytes and ends
            // at once; ESC [ 31 m runs on until a byte from 0x40 to 0x7e, here the m; any other
            // ESC takes just the byte after it.
            if (i < bytes.size() && (bytes[i] == '[' || bytes[i] == '(' || bytes[i] == ')')) {
                const bool csi = bytes[i] == '[';
                ++i;
                while (csi && i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
            }
            ++i;
            continue;
        }
        wchar_t c = 0;
        const std::size_t n = mbrtowc(&c, bytes.data() + i, bytes.size() - i, &state);
        // The three cases are an invalid sequence, one cut off at the end of the bytes, and a NUL.
        // Each is recorded as -1 and passed over by a single byte, with the state cleared, since
        // it cannot be relied on after an error.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            widths.push_back(-1);
            state = {};
            ++i;
            continue;
        }
        // Control characters such as CR and LF take no cell and are left out, so the length of the
        // result is the number of characters shown.
        if (c >= 0x20) widths.push_back(wcwidth(c));
        i += n;
    }
    uselocale(before);
    return widths;
}

TEST(Locales, AGlyphTwoCellsWideInTheLocaleGoesOutInAnotherForm) {
    // zh_CN.GB18030 has every box-drawing character, and glibc counts each
    // two cells wide, as a CJK terminal shows it.
    TempDir locales;
    const std::string made = "localedef -i zh_CN -f GB18030 '" + locales.file("zh_CN.GB18030") + "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) GTEST_SKIP() << "localedef cannot make zh_CN.GB18030 here";
    // The test's own character set for a while (newlocale would keep the
    // path of LOCPATH for good).
    setenv("LOCPATH", locales.path().c_str(), 1);
    // Copied into a string, because a later setlocale may overwrite the text its pointer refers
    // to.
    const std::string before = setlocale(LC_CTYPE, nullptr);
    const bool loaded = setlocale(LC_CTYPE, "zh_CN.GB18030") != nullptr;
    const locale_t cjk = loaded ? duplocale(LC_GLOBAL_LOCALE) : nullptr;
    // The locale and LOCPATH are put back before the assertion below, so that a failure there does
    // not leave the rest of the test process with another character set. The duplicate stays
    // usable on its own.
    setlocale(LC_CTYPE, before.c_str());
    unsetenv("LOCPATH");
    ASSERT_NE(cjk, nullptr);
    const std::map<std::string, std::string> environment = {{"LOCPATH", locales.path()},
                                                             {"LC_ALL", "zh_CN.GB18030"}};
    for (const char* term : {"xterm-256color", "vt100"}) {
        TempDir dir;
        // LOCPATH goes to the program as well as LC_ALL, because the locale exists only in the
        // test's own directory.
        std::map<std::string, std::string> onTerminal = environment;
        onTerminal["TERM"] = term;
        PtySession session({binary("MENUCARD")}, {.directory = dir.path(), .environment = onTerminal});
        ASSERT_EQ(session.waitExit(), 0) << term;
        EXPECT_EQ(session.screen().rowText(1, 1, 3), "┌──") << term << ": the frame in the line-drawing set";
        // A box-drawing character sent as itself would count 2 here, and bytes that are no
        // character of the locale -1. Either one fails.
        for (int width : cellWidths(session.output(), cjk)) ASSERT_EQ(width, 1) << term;
    }
    // Into a file: 25 lines, each of at most 80 cells.
    TempDir dir;
    PtySession session({binary("MENUCARD"), "BU"},
                       {.directory = dir.path(), .environment = environment,
                        .redirections = {{1, Redirection::File, dir.file("out"), O_WRONLY | O_CREAT | O_TRUNC}}});
    ASSERT_EQ(session.waitExit(), 0);
    std::istringstream lines(dir.read("out"));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const std::vector<int> widths = cellWidths(line, cjk);
        for (int width : widths) ASSERT_EQ(width, 1) << line;
        // Every width has just been found to be 1, so the number of entries is also the number of
        // cells in the line.
        EXPECT_LE(widths.size(), 80u) << line;
    }
    EXPECT_EQ(count, 25);
    freelocale(cjk);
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
        const ExpectedScreen expected = estimateScreen(kEstimateColour);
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
    // The request gives rows before columns, so 25;80 asks for the size of the screen. The window
    // opened above has 24 rows.
    const std::string request = "\x1b[8;25;80t";
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(request) != std::string::npos; }))
        << session.output();
    // Nothing answers the request by itself, so the test changes the size once it has seen it.
    // Only then can the warning be drawn.
    session.resize(25, 80);  // as the window manager does
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << session.output();
    // The first and the last place of the request being the same means that it occurs once. This
    // is checked after the warning has come, so a second request before that would be noticed.
    EXPECT_EQ(session.output().find(request), session.output().rfind(request)) << "asked once";
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WindowSize, ATerminalThatDoesNotGrowGetsTheNoticeAndEscAMessageSayingWhatToDo) {
    for (const char* term : {"xterm-256color", "screen-256color"}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.rows = 24, .directory = dir.path(), .environment = {{"TERM", term}}});
        ASSERT_TRUE(session.waitFor([&] {
            return session.screen().rowText(1).rfind(
                       "The window is 80 x 24; this program needs 80 x 25: make it larger.", 0) == 0;
        })) << term << ": " << session.screen().rowText(1);
        session.send("\x1b");
        ASSERT_EQ(session.waitExit(10s), 1) << term;
        const std::string& out = session.output();
        EXPECT_NE(out.find("80 x 24"), std::string::npos) << out;
        EXPECT_NE(out.find("make the window larger"), std::string::npos) << out;
        const bool asked = out.find("\x1b[8;") != std::string::npos;
        EXPECT_EQ(asked, std::string(term) == "xterm-256color") << term << ": only a terminal like xterm is asked";
        EXPECT_EQ(out.find("\x1b[8;"), out.rfind("\x1b[8;")) << term << ": asked once";
    }
}

TEST(WindowSize, ShrinkingShowsANoticeAndGrowingRepaints) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    // Rows come first here, as in the session's other sizes, while the notice names the columns
    // first: 20 rows and 70 columns are reported as 70 x 20.
    session.resize(20, 70);
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(1, 1, 13) == "The window is"; }))
        << session.screen().rowText(1);
    EXPECT_NE(session.screen().rowText(1).find("70 x 20"), std::string::npos);
    // Row 12 still lies inside the window of 20 rows, so anything left of the warning or drawn
    // again too early would be seen there.
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ") << "no half-drawn screen";
    session.send("q");  // a key meanwhile is taken as ever
    session.settle();
    // Checked again after the key, since handling a key could also cause a repaint into the window
    // that is too small.
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ");
    session.resize(25, 80);
    // The notice has replaced the warning by now, so this wait can be met only by a new drawing
    // and not by the old picture.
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
    // The notice has to survive the end of the program: leaving must not bring back a screen that
    // the window cannot hold, yet the cursor has to be visible again for the shell.
    EXPECT_EQ(session.screen().rowText(12, 1, 5), "     ") << "no screen drawn into the small window";
    EXPECT_TRUE(session.screen().cursorVisible());
}

}  // namespace
}  // namespace rvt::test
