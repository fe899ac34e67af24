// The frame every program runs in, in this process on a pseudo-terminal
// pair: the record taken over from a descriptor as the previous program
// hands it on, the terminal taken, the body run, and each way out turned
// into its end (the screen drawn, the report below it, the terminal in the
// chain's mode, the exit status).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <string>

#include "console/program_end.h"
#include "renderer.h"
#include "shared/runtime_error.h"
#include "pseudo_terminal.h"
#include "shared/program.h"
#include "shared/record_codec.h"
#include "vterm_screen.h"

namespace rvt {
namespace {

using namespace std::chrono_literals;
using test::PseudoTerminal;
using test::screenWithText;
using test::TestClock;
using test::xtermSettings;

constexpr const char* kName = "TEST";

// The text at the start of a row, as many columns as `text` takes.
std::string rowStart(const test::VtermScreen& screen, int row, std::string_view text) {
    return screen.rowText(row, 1, static_cast<int>(text.size()));
}

// A descriptor that holds `bytes` as the previous program hands the record
// on; the frame takes it over and closes it.
std::string descriptorHolding(const std::string& bytes) {
    const int fd = memfd_create("test-record", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    lseek(fd, 0, SEEK_SET);
    return std::to_string(fd);
}

// A chain in progress: the previous program left its screen on the terminal
// and lent it out in the suite's mode (no echo, no line mode); the record
// holds that screen, a slot, and the shell's mode from before the chain,
// which here has ECHOCTL set so that it is told from any mode a program
// could make up.
class FrameOnATerminal : public ::testing::Test {
protected:
    FrameOnATerminal() {
        chainMode = pty.mode();
        chainMode.c_lflag |= ECHOCTL;
        cfsetspeed(&chainMode, B38400);  // a mode of speed 0 would not be given back
        lentInTheSuitesMode();
        handed.terminalMode = chainMode;
        handed.console = screenWithText("THE PREVIOUS PROGRAM'S SCREEN", 10);
        // The cursor hidden at the prompt, as the programs leave it.
        handed.console->row = 12;
        handed.console->column = 40;
        handed.console->cursorVisible = false;
        handed.state.slots[9] = "handed on";
        // What the terminal shows when this program starts.
        Renderer previous(settings.terminal, settings.colourMode, settings.locale);
        previousScreen = previous.render(*handed.console);
    }

    ProgramSurroundings surroundings(std::optional<std::string> recordBytes) {
        chainSettings.handOverDescriptor =
            recordBytes ? std::optional(descriptorHolding(*recordBytes)) : std::nullopt;
        ProgramSurroundings surroundings{[this] { return settings; }, {pty.programSide(), pty.programSide()},
                                         pty.programSide(), time.clock()};
        surroundings.chainSettings = [this] { return chainSettings; };
        return surroundings;
    }
    std::string record() const { return encodeRecord(handed); }
    void lentInTheSuitesMode() const {
        termios suiteMode = chainMode;
        suiteMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        pty.setMode(suiteMode);
    }
    // The terminal after the previous program's screen and what this one wrote.
    void show(test::VtermScreen& screen, const std::string& written) const {
        screen.feed(previousScreen);
        screen.feed(written);
    }
    tcflag_t lineFlags() const { return pty.mode().c_lflag; }

    PseudoTerminal pty;
    TestClock time;
    Settings settings = xtermSettings();
    ChainSettings chainSettings;
    HandOver handed;
    termios chainMode{};
    std::string previousScreen;
};

// A body that shows what it was handed (the record's slot and the command
// tail) and ends with status 7 on ENTER.
int showsWhatItGot(Console& console, SharedState& record, ProgramChain&, const std::string& tail) {
    console.setCursor(12, 1);
    console.writeText(record.slots[9] + " with " + tail);
    return console.readKey() == kEnterKey ? 7 : 0;
}

TEST_F(FrameOnATerminal, RunsTheBodyOnTheRecordAndHandsTheTerminalBackInTheChainsMode) {
    pty.type("\r");
    const int status = runProgramIn(surroundings(record()), kName, showsWhatItGot, "the tail");
    EXPECT_EQ(status, 7);
    const std::string written = pty.written();
    EXPECT_EQ(written.find("PREVIOUS"), std::string::npos) << "the screen handed on is not drawn again";
    test::VtermScreen screen(25, 80);
    show(screen, written);
    EXPECT_EQ(rowStart(screen, 12, "handed on with the tail"), "handed on with the tail");
    EXPECT_EQ(rowStart(screen, 10, "THE PREVIOUS PROGRAM'S SCREEN"), "THE PREVIOUS PROGRAM'S SCREEN");
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(lineFlags(), chainMode.c_lflag);
}

// The ways a program ends before its work is done. A body that draws a
// line on row 3 and ends as the case says; a setting refused or a damaged
// record end the program before its body runs.
bool gBodyRan = false;
int drawsThenFailsAtLine40(Console& console, SharedState&, ProgramChain&, const std::string&) {
    gBodyRan = true;
    console.setCursor(3, 1);
    console.writeText("Working");
    ProgramLine line(40);
    console.setCursor(26, 1);  // out of range: run-time error 5
    return 0;
}
int drawsThenEnds(Console& console, SharedState&, ProgramChain&, const std::string&) {
    gBodyRan = true;
    console.setCursor(3, 1);
    console.writeText("Working");
    throw ProgramEnd("the estimate was not done", ProgramEnd::Screen::CanBeDrawn, 2);
}

TEST_F(FrameOnATerminal, EveryOtherEndIsReportedBelowTheScreenWithTheTerminalHandedBack) {
    // The mode the terminal is given back in.
    enum class ModeAfter {
        TheChains,
        LineModeWithEcho,  // a damaged record tells no mode: out of the suite's mode all the same
    };
    struct Case {
        const char* what;
        ProgramBody body;
        std::optional<std::string> refused;
        std::optional<std::string> recordBytes;  // none: the record handed over
        bool bodyRuns;
        int status;
        std::string report;
        ModeAfter modeAfter;
    };
    const std::vector<Case> cases = {
        {"an untrapped run-time error", drawsThenFailsAtLine40, std::nullopt, std::nullopt, true, 1,
         "TEST: Illegal function call (error 5) in line 40: cursor row", ModeAfter::TheChains},
        {"a ProgramEnd", drawsThenEnds, std::nullopt, std::nullopt, true, 2, "TEST: the estimate was not done",
         ModeAfter::TheChains},
        {"a refused setting", drawsThenEnds, "RVT_SOUND is loud: it may be auto, bell or off", std::nullopt, false,
         1, "TEST: RVT_SOUND is loud: it may be auto, bell or off", ModeAfter::TheChains},
        {"a damaged record", drawsThenEnds, std::nullopt, std::string("RVTREC\x01\x00garbage", 15), false, 1,
         "TEST: cannot take over the record of the previous program: ", ModeAfter::LineModeWithEcho},
    };
    for (const Case& c : cases) {
        gBodyRan = false;
        settings.refused = c.refused;
        lentInTheSuitesMode();
        const int status = runProgramIn(surroundings(c.recordBytes ? *c.recordBytes : record()), kName, c.body, "");
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(gBodyRan, c.bodyRuns) << c.what;
        const std::string written = pty.written();
        test::VtermScreen screen(25, 80);
        show(screen, written);
        if (c.bodyRuns) {
            EXPECT_EQ(rowStart(screen, 3, "Working"), "Working") << c.what << ": the screen drawn as it stood";
            // The screen's lowest row is the previous program's row 10.
            EXPECT_EQ(rowStart(screen, 11, c.report), c.report) << c.what << ": the report on the row below the screen";
        } else {
            // Nothing drawn over the previous program's screen; the report
            // goes on below all its 25 rows, which scroll up by a row and
            // by the report's rows.
            const std::size_t reportLength = written.size() - written.find(kName) - std::strlen("\r\n");
            const int reportRows = static_cast<int>((reportLength + kColumns - 1) / kColumns);
            EXPECT_EQ(written.find("PREVIOUS"), std::string::npos) << c.what << ": " << printable(written);
            EXPECT_EQ(rowStart(screen, 10 - 1 - reportRows, "THE PREVIOUS PROGRAM'S SCREEN"),
                      "THE PREVIOUS PROGRAM'S SCREEN")
                << c.what << ": the previous screen kept";
            EXPECT_EQ(rowStart(screen, kRows - reportRows, c.report), c.report)
                << c.what << ": the report below the previous screen";
        }
        // The previous program hid the cursor at its prompt: the shell gets
        // it back, on the line after the report.
        EXPECT_TRUE(screen.cursorVisible()) << c.what;
        EXPECT_EQ(screen.cursorColumn(), 1) << c.what;
        if (c.modeAfter == ModeAfter::TheChains) {
            EXPECT_EQ(lineFlags(), chainMode.c_lflag) << c.what;
        } else {
            EXPECT_EQ(lineFlags() & (ICANON | ECHO), tcflag_t{ICANON | ECHO}) << c.what;
        }
    }
}

// A body that notes its unwinding and waits for a key that never comes.
bool gBodyUnwound = false;
int waitsForAKey(Console& console, SharedState&, ProgramChain&, const std::string&) {
    struct Unwound {
        ~Unwound() { gBodyUnwound = true; }
    } unwound;
    console.setCursor(3, 1);
    console.writeText("Working");
    console.readKey();
    return 0;
}

// Ctrl+C read as a key and a signal that ends the program unwind the
// body (its destructors run) to the frame, which hands the terminal back
// with the screen drawn and ends with the signal's status, no report.
TEST_F(FrameOnATerminal, CtrlCAndTheEndingSignalsUnwindTheBodyAndHandTheTerminalBack) {
    struct Case {
        const char* what;
        std::function<void(const PseudoTerminal&)> send;
        int status;
    };
    const Case cases[] = {
        {"Ctrl+C typed", [](const PseudoTerminal& t) { t.type("\x03"); }, 130},
        {"SIGUSR2", [](const PseudoTerminal&) { kill(getpid(), SIGUSR2); }, 128 + SIGUSR2},
        {"SIGHUP", [](const PseudoTerminal&) { kill(getpid(), SIGHUP); }, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        gBodyUnwound = false;
        lentInTheSuitesMode();
        std::future<int> run = std::async(std::launch::async, [&] {
            return runProgramIn(surroundings(record()), kName, waitsForAKey, "");
        });
        // Once the body waits, with the keyboard taken.
        std::string written = pty.writtenUntil("Working");
        // The signal is sent to the process, and taken by whichever thread;
        // the device reads it from its pipe.
        c.send(pty);
        ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.what;
        EXPECT_EQ(run.get(), c.status) << c.what;
        EXPECT_TRUE(gBodyUnwound) << c.what;
        written += pty.written();
        EXPECT_EQ(written.find(kName), std::string::npos) << c.what << ": no report";
        test::VtermScreen screen(25, 80);
        show(screen, written);
        EXPECT_EQ(rowStart(screen, 3, "Working"), "Working") << c.what;
        EXPECT_TRUE(screen.cursorVisible()) << c.what;
        EXPECT_EQ(lineFlags(), chainMode.c_lflag) << c.what;
    }
}

// A window too small when a program of the chain starts: it waits with the
// notice on its own thread here, as the program would, while the test makes
// the window larger or gives up.
class FrameInAWindowTooSmall : public FrameOnATerminal {
protected:
    FrameInAWindowTooSmall() { pty.resize(20, 80); }
    // The key decoder keeps the time itself, so that a lone ESC resolves.
    std::future<int> running(ProgramBody body) {
        ProgramSurroundings outside = surroundings(record());
        outside.clock = KeyTime::now;
        return std::async(std::launch::async,
                          [body, outside] { return runProgramIn(outside, kName, body, ""); });
    }
    static constexpr const char* kNotice = "The window is 80 x 20; this program needs 80 x 25: make it larger.";
};

// The keys a body took, as their names.
std::string gKeysTaken;
int showsTheRecordAndTakesTwoKeys(Console& console, SharedState& record, ProgramChain&, const std::string&) {
    console.setCursor(12, 1);
    console.writeText(record.slots[9]);
    for (int k = 0; k < 2; ++k) gKeysTaken += keyText(console.readKey());
    return 7;
}

TEST_F(FrameInAWindowTooSmall, TheChainGoesOnOnceTheWindowHoldsTheScreen) {
    handed.unreadKeys = "x";
    gKeysTaken.clear();
    auto run = running(showsTheRecordAndTakesTwoKeys);
    std::string written = pty.writtenUntil(kNotice);
    ASSERT_NE(written.find(kNotice), std::string::npos) << printable(written);
    pty.type("q");
    EXPECT_EQ(run.wait_for(100ms), std::future_status::timeout) << "the program waits for the window";
    pty.resize(25, 80);
    kill(getpid(), SIGWINCH);
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(run.get(), 7);
    EXPECT_EQ(gKeysTaken, "'x''q'") << "the keys handed over first, then those typed while the notice showed";
    written += pty.written();
    test::VtermScreen screen(25, 80);
    show(screen, written);
    EXPECT_EQ(rowStart(screen, 10, "THE PREVIOUS PROGRAM'S SCREEN"), "THE PREVIOUS PROGRAM'S SCREEN")
        << "the screen handed over, drawn again where the notice cleared it";
    EXPECT_EQ(rowStart(screen, 12, "handed on"), "handed on") << "the record handed over";
    EXPECT_EQ(screen.rowText(1).find("The window is"), std::string::npos);
    EXPECT_EQ(lineFlags(), chainMode.c_lflag);
}

TEST_F(FrameInAWindowTooSmall, EscGivesUpWithTheReportBelowTheNotice) {
    gBodyRan = false;
    auto run = running(drawsThenEnds);
    std::string written = pty.writtenUntil(kNotice);
    pty.type("\x1b");
    ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);
    EXPECT_FALSE(gBodyRan);
    written += pty.written();
    test::VtermScreen screen(20, 80);
    screen.feed(written);
    EXPECT_EQ(rowStart(screen, 1, kNotice), kNotice) << "the notice stays";
    const std::string report = std::string(kName) +
                               ": this program needs a terminal of 80 x 25; this one is 80 x 20: make the window "
                               "larger and start the program again";
    EXPECT_EQ((screen.rowText(2) + screen.rowText(3)).substr(0, report.size()), report);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(lineFlags(), chainMode.c_lflag);
}

// The record viewer's ways: it never takes the terminal, and hands it back
// itself where the chain ends with it.
TEST_F(FrameOnATerminal, AProgramWithoutAScreenLeavesTheTerminalOrGoesOnBelowThePreviousScreen) {
    using End = std::function<int(UntakenTerminal&)>;
    struct Case {
        const char* what;
        End end;
        int status;
        bool writesText;  // below the previous screen
        bool inTheChainsMode;
        const char* written;  // when no text: exactly this
    };
    const std::vector<Case> cases = {
        {"a program started from it, or its JSON on standard output", [](UntakenTerminal&) { return 0; }, 0,
         false, false, ""},
        {"its text into a file", [](UntakenTerminal& t) { return t.handBack(), 0; }, 0, false, true, ""},
        {"its text below the previous screen",
         [](UntakenTerminal& t) { return t.handBackWith("record received by TEST\nslot 9 = \"handed on\"\n") ? 1 : 0; },
         0, true, true, nullptr},
        {"input that cannot become a record",
         [](UntakenTerminal&) -> int {
             throw ProgramEnd("--set x=1: no member x", ProgramEnd::Screen::CanBeDrawn, 2);
         },
         2, false, false, "TEST: --set x=1: no member x\r\n"},
    };
    for (const Case& c : cases) {
        lentInTheSuitesMode();
        const termios suiteMode = pty.mode();
        std::optional<HandOver> received;
        const int status = runScreenlessProgramIn(
            surroundings(record()), kName,
            [&](const HandOver* handedOn, const ChainSettings&, UntakenTerminal& terminal) {
                if (handedOn) received = *handedOn;
                return c.end(terminal);
            });
        EXPECT_EQ(status, c.status) << c.what;
        ASSERT_TRUE(received) << c.what;
        EXPECT_EQ(received->state.slots[9], "handed on") << c.what;
        EXPECT_EQ(lineFlags(), c.inTheChainsMode ? chainMode.c_lflag : suiteMode.c_lflag) << c.what;
        const std::string written = pty.written();
        if (!c.writesText) {
            EXPECT_EQ(written, c.written) << c.what;
            continue;
        }
        // The previous screen stays as it was, the cursor shown at the start
        // of its last row; the two lines of text scroll it up by three.
        EXPECT_EQ(written.find("PREVIOUS"), std::string::npos) << c.what;
        test::VtermScreen screen(25, 80);
        show(screen, written);
        EXPECT_EQ(rowStart(screen, 7, "THE PREVIOUS PROGRAM'S SCREEN"), "THE PREVIOUS PROGRAM'S SCREEN") << c.what;
        EXPECT_EQ(rowStart(screen, 23, "record received by TEST"), "record received by TEST") << c.what;
        EXPECT_EQ(rowStart(screen, 24, "slot 9 = \"handed on\""), "slot 9 = \"handed on\"") << c.what;
        EXPECT_EQ(screen.cursorRow(), 25) << c.what;
        EXPECT_EQ(screen.cursorColumn(), 1) << c.what;
        EXPECT_TRUE(screen.cursorVisible()) << c.what;
    }

    // A damaged record: the report below the previous screen with the
    // cursor shown, and the terminal out of the suite's mode, as every
    // program gives it back.
    bool bodyRan = false;
    const int status = runScreenlessProgramIn(surroundings(std::string("RVTREC\x01\x00garbage", 15)), kName,
                                              [&](const HandOver*, const ChainSettings&, UntakenTerminal&) {
                                                  bodyRan = true;
                                                  return 0;
                                              });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(bodyRan);
    test::VtermScreen screen(25, 80);
    show(screen, pty.written());
    EXPECT_EQ(rowStart(screen, 23, "TEST: cannot take over the record of the previous program: "),
              "TEST: cannot take over the record of the previous program: ");
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_NE(lineFlags() & ICANON, 0u);
    EXPECT_NE(lineFlags() & ECHO, 0u);
}

// A program whose caller must tell the frame's ends from those of a program
// it starts (the record viewer) ends with the statuses it gives the frame:
// for a record refused, for none on the descriptor, for memory run out.
TEST_F(FrameOnATerminal, AProgramWithoutAScreenEndsWithTheStatusesItGivesTheFrame) {
    const FrameStatuses statuses{.recordRefused = 65, .noRecordCame = 66, .outOfMemory = 71};
    const auto runs = [](const HandOver*, const ChainSettings&, UntakenTerminal&) { return 0; };
    EXPECT_EQ(runScreenlessProgramIn(surroundings(std::string("RVTREC\x01\x00garbage", 15)), kName, runs, statuses), 65);
    EXPECT_EQ(runScreenlessProgramIn(surroundings(std::string()), kName, runs, statuses), 66);
    EXPECT_EQ(runScreenlessProgramIn(
                  surroundings(record()), kName,
                  [](const HandOver*, const ChainSettings&, UntakenTerminal&) -> int { throw std::bad_alloc(); }, statuses),
              71);
    EXPECT_NE(pty.written().find("TEST: out of memory"), std::string::npos) << printable(pty.written());
    // The suite's programs end 1 for each.
    EXPECT_EQ(runScreenlessProgramIn(surroundings(std::string()), kName, runs), 1);
}

}  // namespace
}  // namespace rvt
