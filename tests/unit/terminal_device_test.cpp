// The terminal device in this process, on a pseudo-terminal pair: the test
// holds the terminal's side (it types the keys, sets the window's size and
// reads what the device wrote), the device the program's side.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "pseudo_terminal.h"
#include "terminal_mode.h"
#include "vterm_screen.h"

namespace rvt {
namespace {

using namespace std::chrono_literals;
using test::PseudoTerminal;
using test::screenWithText;
using test::TestClock;
using test::xtermSettings;

// The device on a pseudo-terminal of its own, for keys and screen alike,
// with a clock the test moves.
class TerminalDeviceOnATerminal : public ::testing::Test {
protected:
    PseudoTerminal pty;
    TestClock time;
    TerminalDevice device{xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()}, time.clock()};
};

TEST_F(TerminalDeviceOnATerminal, TakesTheKeyboardIntoRawModeAndHandsItBack) {
    ASSERT_TRUE(pty.lineMode());
    device.start(nullptr);
    EXPECT_FALSE(pty.lineMode());
    EXPECT_EQ(pty.mode().c_lflag & ECHO, 0u);
    // The pair is no terminal of the test's session: the terminal would
    // send Ctrl+C and Ctrl+Z as signals to nobody, so they come as keys.
    EXPECT_EQ(pty.mode().c_lflag & ISIG, 0u) << "Ctrl+C and Ctrl+Z are keys off the controlling terminal";
    device.finish(TerminalDevice::WayOut::End, ConsoleState{});
    EXPECT_TRUE(pty.lineMode());
    EXPECT_NE(pty.mode().c_lflag & ECHO, 0u);
    EXPECT_NE(pty.mode().c_lflag & ISIG, 0u);
    EXPECT_NE(pty.mode().c_iflag & ICRNL, 0u);
}

// Ctrl+C typed where it is no signal, and every signal that ends the
// program, come out of the wait for a key as a SignalEnd, with the
// terminal still held, so that the program unwinds to its frame; the way
// out by the signal then hands the terminal back.
TEST(TerminalDevice, CtrlCAsAKeyAndTheEndingSignalsUnwindWithTheTerminalHeld) {
    struct Case {
        const char* what;
        std::function<void(const PseudoTerminal&)> send;
        int signal;
    };
    const Case cases[] = {
        {"Ctrl+C typed", [](const PseudoTerminal& pty) { pty.type("\x03"); }, SIGINT},
        {"SIGTERM", [](const PseudoTerminal&) { kill(getpid(), SIGTERM); }, SIGTERM},
        {"SIGUSR1", [](const PseudoTerminal&) { kill(getpid(), SIGUSR1); }, SIGUSR1},
        {"SIGALRM", [](const PseudoTerminal&) { kill(getpid(), SIGALRM); }, SIGALRM},
        {"SIGXFSZ", [](const PseudoTerminal&) { kill(getpid(), SIGXFSZ); }, SIGXFSZ},
        {"a real-time signal", [](const PseudoTerminal&) { kill(getpid(), SIGRTMIN + 3); }, SIGRTMIN + 3},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()});
        device.start(nullptr);
        device.present(screenWithText("RVT", 1));
        c.send(pty);
        try {
            device.readKey();
            ADD_FAILURE() << c.what << ": a key came";
        } catch (const SignalEnd& end) {
            EXPECT_EQ(end.signalNumber(), c.signal) << c.what;
        }
        EXPECT_TRUE(device.holdsTheTerminal()) << c.what;
        EXPECT_FALSE(pty.lineMode()) << c.what << ": handed back by the frame, not before";
        device.finish(TerminalDevice::WayOut::Signal, screenWithText("RVT", 1));
        EXPECT_FALSE(device.holdsTheTerminal()) << c.what;
        EXPECT_TRUE(pty.lineMode()) << c.what;
        EXPECT_NE(pty.mode().c_lflag & ECHO, 0u) << c.what;
    }
}

// A signal that ends the program, come as the terminal is lent for an
// exec, ends it in place of the lend: taken after the exec it would be
// lost. The terminal is still held, its signals not blocked, for the
// frame's way out.
TEST(TerminalDevice, ASignalThatComesAsTheTerminalIsLentEndsTheProgramInstead) {
    PseudoTerminal pty;
    TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()});
    device.start(nullptr);
    kill(getpid(), SIGTERM);
    try {
        device.release(screenWithText("RVT", 1), LentMode::SuiteMode);
        ADD_FAILURE() << "lent";
    } catch (const SignalEnd& end) {
        EXPECT_EQ(end.signalNumber(), SIGTERM);
    }
    EXPECT_TRUE(device.holdsTheTerminal());
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0) << "not blocked for a next program";
    pty.type("\r");
    EXPECT_EQ(device.readKey(), kEnterKey) << "still held";
    device.finish(TerminalDevice::WayOut::Signal, screenWithText("RVT", 1));
    EXPECT_TRUE(pty.lineMode());
}

// Each operation in a state that does not allow it is refused, and
// changes nothing: the terminal stays as the state has it.
TEST(TerminalDevice, RefusesWhatItsStateDoesNotAllow) {
    using W = TerminalDevice::WayOut;
    const ConsoleState state = screenWithText("RVT", 1);
    struct Case {
        const char* what;
        std::function<void(TerminalDevice&)> into;  // brings the device into the state
        std::function<void(TerminalDevice&)> refused;
        bool lineModeAfter;  // the mode the state leaves the terminal in
    };
    const auto started = [](TerminalDevice& d) { d.start(nullptr); };
    const auto lent = [&](TerminalDevice& d) {
        d.start(nullptr);
        d.release(state, LentMode::ModeToRestore);
    };
    const auto lentToTheSuite = [&](TerminalDevice& d) {
        d.start(nullptr);
        d.release(state, LentMode::SuiteMode);
    };
    const auto ended = [&](TerminalDevice& d) {
        d.start(nullptr);
        d.finish(W::End, state);
    };
    const auto untaken = [](TerminalDevice& d) { d.endUntaken(nullptr, ""); };
    const auto notStarted = [](TerminalDevice&) {};
    const Case cases[] = {
        {"a screen before the start", notStarted, [&](TerminalDevice& d) { d.present(state); }, true},
        {"a key before the start", notStarted, [](TerminalDevice& d) { d.readKey(); }, true},
        {"a lend before the start", notStarted, [&](TerminalDevice& d) { d.release(state, LentMode::SuiteMode); },
         true},
        {"an end before the start", notStarted, [&](TerminalDevice& d) { d.finish(W::End, state); }, true},
        {"a second start", started, [](TerminalDevice& d) { d.start(nullptr); }, false},
        {"a reclaim of a terminal held", started, [](TerminalDevice& d) { d.reclaim(); }, false},
        {"an untaken end of a terminal held", started, [](TerminalDevice& d) { d.endUntaken(nullptr, "x"); },
         false},
        {"a lend by finish", started, [&](TerminalDevice& d) { d.finish(W::LendToSuite, state); }, false},
        {"a key while lent", lent, [](TerminalDevice& d) { d.readKey(); }, true},
        {"a key polled while lent to the suite", lentToTheSuite, [](TerminalDevice& d) { d.pollKey(); }, false},
        {"a screen while lent", lent, [&](TerminalDevice& d) { d.present(state); }, true},
        {"a second lend", lent, [&](TerminalDevice& d) { d.release(state, LentMode::SuiteMode); }, true},
        {"the normal end while lent", lent, [&](TerminalDevice& d) { d.finish(W::End, state); }, true},
        {"a screen after the end", ended, [&](TerminalDevice& d) { d.present(state); }, true},
        {"a key after the end", ended, [](TerminalDevice& d) { d.readKey(); }, true},
        {"a tune after the end", ended, [](TerminalDevice& d) { d.sound(Tune{}); }, true},
        {"a second end", ended, [&](TerminalDevice& d) { d.finish(W::Report, state); }, true},
        {"a reclaim after the end", ended, [](TerminalDevice& d) { d.reclaim(); }, true},
        {"keys after the end", ended, [](TerminalDevice& d) { d.takeOverKeys("x"); }, true},
        {"a start after an untaken end", untaken, [](TerminalDevice& d) { d.start(nullptr); }, true},
        {"a second untaken end", untaken, [](TerminalDevice& d) { d.endUntakenForReport(nullptr); }, true},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        {
            TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()});
            c.into(device);
            const bool held = device.holdsTheTerminal();
            pty.written();
            EXPECT_THROW(c.refused(device), TerminalStateRefusal) << c.what;
            EXPECT_EQ(pty.lineMode(), c.lineModeAfter) << c.what;
            EXPECT_EQ(device.holdsTheTerminal(), held) << c.what;
            EXPECT_EQ(pty.written(), "") << c.what << ": nothing written";
        }
        EXPECT_TRUE(pty.lineMode()) << c.what << ": handed back when the device goes";
    }
}

TEST_F(TerminalDeviceOnATerminal, ReadsKeysAsTheEntrySaysAndALoneEscapeOnceItsWaitHasPassed) {
    device.start(nullptr);
    pty.type("\x1bOAq\r");
    EXPECT_EQ(device.readKey(), Key::named(KeyName::Up));
    EXPECT_EQ(device.readKey(), Key::character('q'));
    EXPECT_EQ(device.readKey(), kEnterKey) << "ENTER as the terminal sends it in raw mode";
    pty.type("\x1b");
    EXPECT_EQ(device.pollKey(), std::nullopt) << "the rest of a sequence may still come";
    time.now += KeyDecoder::kEscapeWait + 1ms;
    EXPECT_EQ(device.pollKey(), kEscapeKey);
    device.finish(TerminalDevice::WayOut::End, ConsoleState{});
}

TEST_F(TerminalDeviceOnATerminal, DrawsWhenItWaitsAndRepaintsAfterAResize) {
    device.start(nullptr);
    const ConsoleState state = screenWithText("Press [ENTER] when ready", 12);
    device.present(state);
    EXPECT_EQ(pty.written(), "") << "nothing is drawn before the program waits";
    EXPECT_EQ(device.pollKey(), std::nullopt);
    test::VtermScreen shown(25, 80);
    shown.feed(pty.written());
    EXPECT_EQ(shown.rowText(12, 1, 24), "Press [ENTER] when ready");

    // A window made smaller shows the notice instead; one large enough
    // again gets the whole screen.
    pty.resize(24, 79);
    raise(SIGWINCH);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    const std::string notice = pty.written();
    EXPECT_NE(notice.find("The window is 79 x 24; this program needs 80 x 25: make it larger."), std::string::npos);
    EXPECT_EQ(notice.find("Press"), std::string::npos) << "no screen drawn into the small window";
    pty.resize(25, 80);
    raise(SIGWINCH);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    test::VtermScreen again(25, 80);
    again.feed(pty.written());
    EXPECT_EQ(again.rowText(12, 1, 24), "Press [ENTER] when ready") << "repainted in full";
    device.finish(TerminalDevice::WayOut::End, state);
}

// The screen is drawn when the program waits, after the state it was
// presented from may have gone, and again after a resize.
TEST_F(TerminalDeviceOnATerminal, KeepsItsOwnCopyOfThePresentedScreen) {
    device.start(nullptr);
    device.present(screenWithText("kept", 5));
    EXPECT_EQ(device.pollKey(), std::nullopt);
    pty.resize(30, 100);
    raise(SIGWINCH);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    test::VtermScreen shown(25, 80);
    shown.feed(pty.written());
    EXPECT_EQ(shown.rowText(5, 1, 4), "kept");
    device.finish(TerminalDevice::WayOut::End, screenWithText("kept", 5));
}

// A window made larger while the program waits: the terminal may have taken
// the new size before the bytes drawn for the old one, which then ran on
// past the 80th column. The repaint clears them away, also on GNU screen,
// whose clear cannot show the screen's colours.
TEST(TerminalDevice, AWindowMadeLargerIsClearedBeyondTheScreen) {
    PseudoTerminal pty;
    TestClock time;
    TerminalDevice device{test::settingsForTerm("screen"), std::nullopt, {pty.programSide(), pty.programSide()},
                          time.clock()};
    device.start(nullptr);
    const ConsoleState state = screenWithText("Press [ENTER] when ready", 12);
    device.present(state);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    test::VtermScreen shown(30, 100);
    shown.feed(pty.written());
    shown.feed("\x1b[12;81Hran on");
    pty.resize(30, 100);
    raise(SIGWINCH);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    shown.feed(pty.written());
    EXPECT_EQ(shown.rowText(12, 1, 24), "Press [ENTER] when ready");
    EXPECT_EQ(shown.rowText(12, 81).find_first_not_of(' '), std::string::npos) << shown.rowText(12, 81);
    device.finish(TerminalDevice::WayOut::End, state);
}

TEST_F(TerminalDeviceOnATerminal, AReportAfterTheWindowShrankKeepsTheNotice) {
    device.start(nullptr);
    const ConsoleState state = screenWithText("Press [ENTER] when ready", 12);
    device.present(state);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    pty.written();
    pty.resize(24, 79);
    raise(SIGWINCH);
    EXPECT_EQ(device.pollKey(), std::nullopt);
    pty.written();
    EXPECT_TRUE(device.finish(TerminalDevice::WayOut::Report, state)) << "the report starts on a line of its own";
    const std::string out = pty.written();
    EXPECT_EQ(out.find("Press"), std::string::npos) << "the screen does not fit the window";
    EXPECT_TRUE(out.ends_with("\r\n"));
    EXPECT_TRUE(pty.lineMode());
}

TEST_F(TerminalDeviceOnATerminal, IsLentOutWithTheScreenShownAndTakenAgain) {
    device.start(nullptr);
    pty.type("k");
    const ConsoleState state = screenWithText("PLEASE WAIT", 25);
    device.release(state, LentMode::ModeToRestore);
    EXPECT_TRUE(pty.lineMode()) << "the next program gets the terminal in the mode it had";
    test::VtermScreen shown(25, 80);
    shown.feed(pty.written());
    EXPECT_EQ(shown.rowText(25, 1, 11), "PLEASE WAIT") << "the screen is out before the terminal is lent";
    EXPECT_EQ(device.unreadKeys(), "") << "a key typed ahead stays queued on the terminal";
    device.reclaim();
    EXPECT_FALSE(pty.lineMode());
    EXPECT_EQ(device.readKey(), Key::character('k'));
    device.finish(TerminalDevice::WayOut::End, state);
}

// A window too small when the program starts. The device starts on a
// thread of its own, where the program would wait, while the test works the
// window and the keys; the key decoder keeps the time itself, so that a
// lone ESC resolves as time goes by.
struct StartingInAWindowTooSmall {
    StartingInAWindowTooSmall() {
        pty.resize(20, 80);
        started = std::async(std::launch::async, [this] { device.start(nullptr); });
    }
    ~StartingInAWindowTooSmall() {
        if (started.valid()) started.wait();
    }
    void resize(int rows, int columns) const {
        pty.resize(rows, columns);
        kill(getpid(), SIGWINCH);
    }
    bool startedWithin(std::chrono::milliseconds time) const {
        return started.wait_for(time) == std::future_status::ready;
    }

    PseudoTerminal pty;
    TerminalDevice device{xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()}};
    std::future<void> started;
};

constexpr const char* kNoticeAt80x20 = "The window is 80 x 20; this program needs 80 x 25: make it larger.";

TEST(TerminalDevice, AWindowTooSmallAtTheStartGetsTheNoticeAndTheScreenOnceItHoldsIt) {
    StartingInAWindowTooSmall start;
    const PseudoTerminal& pty = start.pty;
    pty.type("x");
    EXPECT_NE(pty.writtenUntil(kNoticeAt80x20).find(kNoticeAt80x20), std::string::npos);
    EXPECT_FALSE(pty.lineMode()) << "the keyboard is the program's while it waits";
    pty.type("q");
    // Still too small, at another size: the notice follows it.
    start.resize(24, 79);
    const std::string notice = "The window is 79 x 24; this program needs 80 x 25: make it larger.";
    EXPECT_NE(pty.writtenUntil(notice).find(notice), std::string::npos);
    EXPECT_FALSE(start.startedWithin(100ms)) << "the program waits for the window";
    // Larger than the screen, as the window may be made: it holds it.
    start.resize(30, 100);
    ASSERT_TRUE(start.startedWithin(5s));
    start.started.get();

    const ConsoleState state = screenWithText("Press [ENTER] when ready", 12);
    start.device.present(state);
    EXPECT_EQ(start.device.readKey(), Key::character('x')) << "a key typed before the notice showed";
    EXPECT_EQ(start.device.readKey(), Key::character('q')) << "a key typed while it showed";
    EXPECT_EQ(start.device.pollKey(), std::nullopt);
    test::VtermScreen shown(30, 100);
    shown.feed(pty.written());
    EXPECT_EQ(shown.rowText(12, 1, 24), "Press [ENTER] when ready");
    EXPECT_EQ(shown.rowText(1).find("The window is"), std::string::npos) << "the notice cleared away";
    start.device.finish(TerminalDevice::WayOut::End, state);
}

TEST(TerminalDevice, EscOrCtrlCWhileTheNoticeShowsGivesUpWithTheTerminalHandedBack) {
    struct Case {
        const char* what;
        std::function<void(const PseudoTerminal&)> giveUp;
    };
    const Case cases[] = {
        {"ESC", [](const PseudoTerminal& pty) { pty.type("\x1b"); }},
        {"Ctrl+C", [](const PseudoTerminal&) { kill(getpid(), SIGINT); }},
    };
    for (const Case& c : cases) {
        StartingInAWindowTooSmall start;
        const PseudoTerminal& pty = start.pty;
        std::string written = pty.writtenUntil(kNoticeAt80x20);
        // A cursor key, led by ESC as it is, is no ESC.
        pty.type("\x1bOA");
        EXPECT_FALSE(start.startedWithin(KeyDecoder::kEscapeWait * 4)) << c.what;
        c.giveUp(pty);
        ASSERT_TRUE(start.startedWithin(5s)) << c.what;
        try {
            start.started.get();
            ADD_FAILURE() << c.what << ": the program went on in a window too small";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.report(),
                      "this program needs a terminal of 80 x 25; this one is 80 x 20: make the window larger and "
                      "start the program again")
                << c.what;
            EXPECT_EQ(end.exitStatus(), 1) << c.what;
            EXPECT_FALSE(end.screenCanBeDrawn()) << c.what;
        }
        EXPECT_TRUE(pty.lineMode()) << c.what << ": handed back before the report";
        written += pty.written();
        test::VtermScreen shown(20, 80);
        shown.feed(written);
        EXPECT_EQ(shown.rowText(1, 1, 13), "The window is") << c.what << ": the notice stays";
        EXPECT_TRUE(shown.cursorVisible()) << c.what;
    }
}

TEST(TerminalDevice, KeysThatDoNotComeFromATerminalAreRefusedAtOnceInAWindowTooSmall) {
    PseudoTerminal pty;
    pty.resize(20, 80);
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    TerminalDevice device(xtermSettings(), std::nullopt, {keys[0], pty.programSide()});
    try {
        device.start(nullptr);
        ADD_FAILURE() << "started in a window too small";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.report(),
                  "this program needs a terminal of 80 x 25; this one is 80 x 20: make the window larger and start "
                  "the program again");
        EXPECT_FALSE(end.screenCanBeDrawn());
    }
    EXPECT_EQ(pty.written(), "") << "no notice: nobody can give up a wait";
    close(keys[0]);
    close(keys[1]);
}

// The chain's mode comes back whole: every flag word, the speed, the line
// discipline and each control character, also those the suite's mode keeps
// (Ctrl+C and Ctrl+Z as the chain set them).
TEST(TerminalDevice, GivesTheChainsModeBackWhole) {
    PseudoTerminal pty;
    termios chain = pty.mode();
    chain.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | IUTF8;
    chain.c_oflag = OPOST | ONLCR | TAB3;
    chain.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    chain.c_line = 0;
    cfsetispeed(&chain, B9600);
    cfsetospeed(&chain, B9600);
    constexpr int kCharacters[] = {VINTR, VQUIT,  VERASE, VKILL,    VEOF,    VTIME,  VMIN,  VSWTC, VSTART,
                                   VSTOP, VSUSP, VEOL,   VREPRINT, VDISCARD, VWERASE, VLNEXT, VEOL2};
    for (const int c : kCharacters) chain.c_cc[c] = static_cast<cc_t>(1 + c);
    const auto same = [&](const termios& mode, const char* when) {
        EXPECT_EQ(mode.c_iflag, chain.c_iflag) << when;
        EXPECT_EQ(mode.c_oflag, chain.c_oflag) << when;
        EXPECT_EQ(mode.c_cflag, chain.c_cflag) << when;
        EXPECT_EQ(mode.c_lflag, chain.c_lflag) << when;
        EXPECT_EQ(cfgetospeed(&mode), B9600) << when;
        for (const int c : kCharacters) EXPECT_EQ(mode.c_cc[c], chain.c_cc[c]) << when << ": character " << c;
    };
    for (const bool started : {false, true}) {
        const char* when = started ? "after the program" : "after a program that never took the terminal";
        {
            TerminalDevice device(xtermSettings(), chain, {pty.programSide(), pty.programSide()});
            if (started) {
                device.start(nullptr);
                EXPECT_FALSE(pty.lineMode());
                EXPECT_EQ(pty.mode().c_cc[VINTR], chain.c_cc[VINTR]);
                EXPECT_EQ(pty.mode().c_cc[VSUSP], chain.c_cc[VSUSP]);
                device.finish(TerminalDevice::WayOut::End, ConsoleState{});
            }
        }
        same(pty.mode(), when);
        termios suite = chain;
        suite.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        pty.setMode(suite);
    }
}

// The signals the device handles while it holds the terminal (the ending
// ones, Ctrl+Z, resumes, resizes, the crashes and the closed pipe), each
// one's disposition and whether it is blocked.
constexpr int kDevicesSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                   SIGPROF,   SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGTSTP, SIGCONT, SIGWINCH,
                                   SIGSEGV,   SIGBUS,  SIGFPE,  SIGABRT, SIGILL,  SIGTRAP, SIGSYS,  SIGPIPE};
constexpr int kHeldAcrossASuiteExec[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL,
                                         SIGPWR,  SIGTSTP, SIGCONT,   SIGWINCH};
struct Signals {
    std::vector<void (*)(int)> handlers;
    std::vector<int> blocked;
    bool operator==(const Signals&) const = default;
};
Signals signalsNow() {
    Signals now;
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (const int s : kDevicesSignals) {
        struct sigaction action {};
        sigaction(s, nullptr, &action);
        now.handlers.push_back(action.sa_handler);
        if (sigismember(&mask, s) == 1) now.blocked.push_back(s);
    }
    return now;
}

// A device whose process goes on gives every signal back as it found it
// (ignored, handled by the process itself or as the system has it), on
// each way out; lent for an exec it has them so already, with SIGPIPE
// no longer ignored (an exec would keep it ignored) and, for the next
// program of the suite, the signals it takes blocked.
TEST(TerminalDevice, LeavesTheSignalsAsTheProcessHadThem) {
    // One the process ignores and one it handles itself, beside those left
    // as the system has them.
    struct OwnHandling {
        OwnHandling() {
            signal(SIGQUIT, SIG_IGN);
            signal(SIGWINCH, [](int) {});
        }
        ~OwnHandling() {
            signal(SIGQUIT, SIG_DFL);
            signal(SIGWINCH, SIG_DFL);
        }
    } own;
    const Signals before = signalsNow();
    ASSERT_TRUE(before.blocked.empty());
    Signals heldForTheSuite = before;
    heldForTheSuite.blocked.assign(std::begin(kHeldAcrossASuiteExec), std::end(kHeldAcrossASuiteExec));
    std::sort(heldForTheSuite.blocked.begin(), heldForTheSuite.blocked.end());
    const ConsoleState state = screenWithText("RVT", 1);
    struct Case {
        const char* way;
        std::function<void(TerminalDevice&)> end;
    };
    const Case cases[] = {
        {"never started", [](TerminalDevice&) {}},
        {"finished", [&](TerminalDevice& d) {
             d.start(nullptr);
             EXPECT_NE(signalsNow(), before) << "the device handles the signals while it holds the terminal";
             d.finish(TerminalDevice::WayOut::End, state);
         }},
        {"lent outside the suite", [&](TerminalDevice& d) {
             d.start(nullptr);
             d.release(state, LentMode::ModeToRestore);
             EXPECT_EQ(signalsNow(), before) << "what an exec passes on";
             d.reclaim();
             d.finish(TerminalDevice::WayOut::Report, state);
         }},
        {"lent to the suite", [&](TerminalDevice& d) {
             d.start(nullptr);
             d.release(state, LentMode::SuiteMode);
             Signals lent = signalsNow();
             std::sort(lent.blocked.begin(), lent.blocked.end());
             EXPECT_EQ(lent, heldForTheSuite) << "what an exec passes on";
             d.reclaim();
             d.finish(TerminalDevice::WayOut::End, state);
         }},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        {
            TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()});
            c.end(device);
        }
        EXPECT_EQ(signalsNow(), before) << c.way;
    }
}

TEST(TerminalDevice, AFailedWriteEndsTheProgramWithTheSystemsReason) {
    PseudoTerminal pty;
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    TestClock time;
    TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), full}, time.clock());
    device.start(nullptr);
    const ConsoleState state = screenWithText("text", 1);
    device.present(state);
    try {
        device.pollKey();
        ADD_FAILURE() << "a screen that was not shown went unnoticed";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.report(), "the screen cannot be shown: No space left on device");
        EXPECT_FALSE(end.screenCanBeDrawn());
        EXPECT_EQ(end.exitStatus(), 1);
    }
    EXPECT_EQ(device.outputFailure(), "No space left on device");
    device.finish(TerminalDevice::WayOut::ReportScreenLost, ConsoleState{});
    EXPECT_TRUE(pty.lineMode()) << "the terminal is handed back all the same";
    close(full);
}

TEST(TerminalDevice, TheEndOfTheKeysEndsTheProgram) {
    PseudoTerminal pty;
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    close(keys[1]);
    TestClock time;
    TerminalDevice device(xtermSettings(), std::nullopt, {keys[0], pty.programSide()}, time.clock());
    device.start(nullptr);
    try {
        device.readKey();
        ADD_FAILURE() << "a key read from input that has ended";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.report(), "the keyboard input has ended");
        EXPECT_TRUE(end.screenCanBeDrawn());
    }
    device.finish(TerminalDevice::WayOut::End, ConsoleState{});
    close(keys[0]);
}

}  // namespace
}  // namespace rvt

namespace rvt::test {
namespace {

// What the crash handler writes: the restore whole, however long (a
// terminal's entry may give long ones), the mode given back; nothing once
// the terminal has been handed back for good.
TEST(CrashSnapshot, HandsBackTheWholeRestoreUntilItIsForgotten) {
    std::string longRestore;
    while (longRestore.size() < 1000) longRestore += "\x1b[0m\x1b[?12l";
    longRestore += "\x1b[?25h";
    struct Case {
        const char* what;
        std::string restore;
        std::string written;  // what the handler writes
    };
    const Case cases[] = {
        {"a short restore", "\x1b[?25h\r\n", "\x1b[?25h\r\n"},
        {"one longer than 256 bytes", longRestore, longRestore},
        {"the longest an entry can give", std::string(kLongestCrashRestore, 'x'),
         std::string(kLongestCrashRestore, 'x')},
        {"one longer than any entry can give: not cut", std::string(kLongestCrashRestore + 1, 'x'), ""},
    };
    for (const Case& c : cases) {
        PseudoTerminal pty;
        int out[2];
        ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
        fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
        {
            TerminalMode mode(pty.programSide(), std::nullopt);
            mode.noteCurrent();
            mode.takeKeyboard();
            mode.snapshotForCrash(out[1], c.restore);
            ASSERT_FALSE(pty.lineMode());
            restoreAfterCrash();
            std::string written(c.written.size() + 1, '\0');
            const ssize_t n = read(out[0], written.data(), written.size());
            written.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            EXPECT_EQ(written, c.written) << c.what;
            EXPECT_TRUE(pty.lineMode()) << c.what << ": the mode given back";

            mode.takeKeyboard();
            mode.forgetCrashSnapshot();
            restoreAfterCrash();
            char byte;
            EXPECT_EQ(read(out[0], &byte, 1), -1) << c.what << ": nothing written once forgotten";
            EXPECT_FALSE(pty.lineMode()) << c.what << ": the mode left once forgotten";
        }
        // The snapshot goes with its owner too.
        restoreAfterCrash();
        char byte;
        EXPECT_EQ(read(out[0], &byte, 1), -1) << c.what;
        close(out[0]);
        close(out[1]);
    }
}

// The device's end forgets the snapshot: a crash after the terminal has
// been handed back writes nothing on it.
TEST(CrashSnapshot, TheDevicesEndForgetsIt) {
    PseudoTerminal pty;
    TerminalDevice device(xtermSettings(), std::nullopt, {pty.programSide(), pty.programSide()});
    device.start(nullptr);
    device.finish(TerminalDevice::WayOut::End, screenWithText("RVT", 1));
    pty.written();
    termios raw = pty.mode();
    cfmakeraw(&raw);
    pty.setMode(raw);
    restoreAfterCrash();
    EXPECT_EQ(pty.written(), "");
    EXPECT_FALSE(pty.lineMode());
}

}  // namespace
}  // namespace rvt::test
