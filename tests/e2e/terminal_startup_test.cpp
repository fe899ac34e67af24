// The terminal start-up programs RVT2 to RVT6 on a terminal.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <signal.h>

#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

// The parameter is the last character of the program's name, and it also selects the expected
// screen.
class WarningScreen : public ::testing::TestWithParam<char> {};

TEST_P(WarningScreen, IsDrawnCellForCellWithTheCursorHidden) {
    const char digit = GetParam();
    TempDir dir;
    // The std::string is needed: adding a char to the bare literal would move a pointer instead of
    // appending the digit.
    PtySession session({binary(std::string("RVT") + digit)}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen(digit)));
    EXPECT_FALSE(session.screen().cursorVisible());
    EXPECT_TRUE(session.running());
}

INSTANTIATE_TEST_SUITE_P(Terminals, WarningScreen, ::testing::Values('2', '3', '4', '5', '6'));

TEST(WarningScreenKeys, AnEnterTypedBeforeTheProgramTookTheTerminalIsTaken) {
    // The shell's mode turns the ENTER into a line feed as the terminal
    // receives it, before RVT3 starts; RVT3 takes it as ENTER and starts RVT.
    TempDir dir;
    // The pause leaves the terminal in the shell's mode while the key is sent. With exec the
    // program replaces the shell in the same process, so the exit status below is the program's
    // own.
    PtySession session({"/bin/sh", "-c", "sleep 0.3; exec '" + binary("RVT3") + "'"}, {.directory = dir.path()});
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); })) << session.output();
    // RVT is waiting at its title by now, and a lone ESC ends it with status 0.
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WarningScreenKeys, EnterTypedAheadForTheNextProgramIsTakenByItToo) {
    // Two ENTERs typed before RVT3 starts: the shell's mode turned both
    // into line feeds. RVT3 takes the first, and RVT, which it starts, the
    // second, as ENTER: it starts VRMAIN.
    // The suite's programs in a directory of their own, the shop's VRMAIN
    // in the current one.
    TempDir suite, dir;
    const std::string program = suite.copyOfProgram("RVT3");
    suite.copyOfProgram("RVT");
    dir.link(binary("rvtrecord"), "VRMAIN.EXE");
    PtySession session({"/bin/sh", "-c", "sleep 0.3; exec '" + program + "'"},
                       {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
    session.send("\r\r");
    EXPECT_EQ(session.waitExit(), 0) << session.output();
    EXPECT_NE(dir.read("record").find("VRMAIN"), std::string::npos) << session.output();
    EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag);
}

// The counterpart of the two tests above: a line feed counts as ENTER when it was queued before
// the start, but not once the program is waiting.
TEST(WarningScreenKeys, ALineFeedTypedLaterIsNoEnter) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    // Settling first matters, since a line feed sent too early would belong to the keys typed
    // ahead and be taken as ENTER.
    session.settle();
    session.send("\n");  // Ctrl+J
    session.settle(300ms);
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WarningScreenKeys, OtherKeysChangeNothingAndEscLeavesTheScreen) {
    TempDir dir;
    // Under the name RVT.EXE the recorder would leave a record if RVT3 went on to the next
    // program, which makes a wrong start visible below.
    dir.link(binary("rvtrecord"), "RVT.EXE");
    PtySession session({dir.copyOfProgram("RVT3")},
                       {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    const std::size_t drawn = session.output().size();
    // Arrows, function keys, Home/End/PgUp/PgDn, Alt+letter, letters, digits, space.
    session.send("\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP\x1b[15~\x1b[H\x1b[F\x1b[5~\x1b[6~\x1bx" "aZ09 q\t");
    session.settle(300ms);
    EXPECT_TRUE(session.running());
    EXPECT_EQ(session.output().size(), drawn) << "a key that no loop names must not change the screen";
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));

    session.send("\x1b");
    const auto status = session.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // Unlike the title screen, which ESC clears, the warning stays on the terminal after the exit.
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    EXPECT_TRUE(dir.read("record").empty()) << "ESC must start nothing";
}

TEST(WarningScreenKeys, CtrlCEndsWithTheTerminalModeRestored) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    // Saved at the start, as the reference for the comparison after the exit.
    const termios before = session.initialMode();
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    EXPECT_EQ(session.terminalMode().c_lflag & ICANON, 0u) << "raw mode while waiting";
    session.send("\x03");
    const auto status = session.waitExit();
    ASSERT_TRUE(status.has_value());
    // The shell convention for an end by signal, 128 plus the number: SIGINT is 2, so 130.
    EXPECT_EQ(*status, 130);
    const termios after = session.terminalMode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // The input flags are compared as well, because the translation of ENTER into a line feed is
    // kept there and not in c_lflag.
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_TRUE(session.screen().cursorVisible());
}

TEST(WarningScreenKeys, TerminationSignalsRestoreTheTerminal) {
    // Each signal ends the program, so each gets a session of its own. The statuses expected are
    // 143 for SIGTERM, 129 for SIGHUP and 130 for SIGINT.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.directory = dir.path()});
        const termios before = session.initialMode();
        ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
        session.settle();
        session.signal(sig);
        const auto status = session.waitExit();
        ASSERT_TRUE(status.has_value()) << "signal " << sig;
        EXPECT_EQ(*status, 128 + sig);
        EXPECT_EQ(session.terminalMode().c_lflag, before.c_lflag) << "signal " << sig;
        EXPECT_TRUE(session.screen().cursorVisible()) << "signal " << sig;
    }
}

// No core files from the signals whose default dumps one, for as long as
// a test runs; the limit is the programs' too.
struct NoCoreFiles {
    NoCoreFiles() {
        getrlimit(RLIMIT_CORE, &before);
        const rlimit none{0, before.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &before); }
    rlimit before{};
};

// Every signal whose default ends the process (signal(7)'s "Term" and
// "Core" ones that a program can catch) ends it with the signal's status,
// and with the terminal in the mode it had, the cursor shown: a shell
// that does not put the mode back (dash) finds it as it left it.
TEST(WarningScreenKeys, EverySignalThatEndsTheProgramRestoresTheTerminal) {
    const NoCoreFiles noCores;
    for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,
                    SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.directory = dir.path()});
        const termios before = session.initialMode();
        ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << "signal " << sig;
        session.settle();
        ASSERT_EQ(session.terminalMode().c_lflag & ICANON, 0u) << "raw mode while waiting";
        session.signal(sig);
        EXPECT_EQ(session.waitExit(), 128 + sig) << "signal " << sig;
        const termios after = session.terminalMode();
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "signal " << sig;
        EXPECT_EQ(after.c_iflag, before.c_iflag) << "signal " << sig;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << "signal " << sig;
        EXPECT_TRUE(session.screen().cursorVisible()) << "signal " << sig;
    }
}

// Started without a controlling terminal (setsid), the program gets no
// signal for Ctrl+C or Ctrl+Z: Ctrl+C comes as a key and ends it as the
// signal would, with its status; Ctrl+Z, with no shell to continue a
// stopped program, is a key like any other.
TEST(WarningScreenKeys, WithoutAControllingTerminalCtrlCEndsAndCtrlZIsAKey) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path(), .withoutControllingTerminal = true});
    const termios before = session.initialMode();
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    EXPECT_EQ(session.terminalMode().c_lflag & ISIG, 0u) << "no key is a signal";
    const std::size_t drawn = session.output().size();
    session.send("\x1a");
    session.settle(300ms);
    EXPECT_TRUE(session.running()) << "Ctrl+Z stops nothing";
    EXPECT_FALSE(session.stopped());
    EXPECT_EQ(session.output().size(), drawn) << "Ctrl+Z is a key the screen does not name";
    session.send("\x03");
    EXPECT_EQ(session.waitExit(), 130);
    const termios after = session.terminalMode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_TRUE(session.screen().cursorVisible());
}

// A crash hands the terminal back with the entry's own restore, however
// long: here a cursor-normal sequence far longer than the 256 bytes a
// restore was once cut at, which a crash sent from outside must find
// written whole, last of all.
TEST(WarningScreenKeys, ACrashHandsBackTheWholeRestoreOfTheEntry) {
    const NoCoreFiles noCores;
    TempDir terminfo;
    std::string cnorm;
    for (int i = 0; i < 60; ++i) cnorm += "\\E[?12l";
    cnorm += "\\E[?25h";
    terminfo.write("long.src", "rvt-long-restore|xterm with a long cursor-normal sequence,\n\tcnorm=" + cnorm +
                                   ", use=xterm-256color,\n");
    ASSERT_EQ(std::system(("tic -x -o '" + terminfo.path() + "' '" + terminfo.file("long.src") + "' 2>&1").c_str()),
              0);
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "\x1b[?12l";
    expected += "\x1b[?25h";
    ASSERT_GT(expected.size(), 256u);
    for (int sig : {SIGSEGV, SIGABRT}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.directory = dir.path(),
                                              .environment = {{"TERM", "rvt-long-restore"},
                                                              {"TERMINFO", terminfo.path()}}});
        const termios before = session.initialMode();
        ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << "signal " << sig;
        session.settle();
        const std::size_t drawn = session.output().size();
        session.signal(sig);
        EXPECT_EQ(session.waitExit(), 128 + sig) << "signal " << sig;
        const std::string after = session.output().substr(drawn);
        EXPECT_NE(after.find(expected), std::string::npos) << "signal " << sig << ": the restore whole";
        EXPECT_EQ(session.terminalMode().c_lflag, before.c_lflag) << "signal " << sig;
        EXPECT_TRUE(session.screen().cursorVisible()) << "signal " << sig;
    }
}

TEST(WarningScreenKeys, SuspendAndResumeRepaints) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    const termios before = session.initialMode();
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    session.signal(SIGTSTP);
    // The mode may be examined only once the process has really stopped; before that it could
    // still be restoring the terminal.
    ASSERT_TRUE(session.waitFor([&] { return session.stopped(); }));
    session.settle();
    EXPECT_EQ(session.terminalMode().c_lflag, before.c_lflag) << "the shell gets its mode back while stopped";
    // Something else draws on the terminal meanwhile.
    session.send("");
    // Measured while the program is stopped, so growth beyond this size shows that it wrote again
    // after SIGCONT.
    const std::size_t before_resume = session.output().size();
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitFor([&] { return session.output().size() > before_resume; }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    // Resuming must also take raw mode again, or keys would be held back until the end of a line.
    EXPECT_EQ(session.terminalMode().c_lflag & ICANON, 0u);
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(WarningScreenKeys, ResizeRepaintsTheWholeScreen) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.settle();
    const std::size_t drawn = session.output().size();
    // The new size is larger than 80 x 25 both ways, and the warning is expected unchanged on it.
    session.resize(30, 100);
    // Sent directly to the program, so the test does not depend on the resize alone to raise the
    // signal.
    session.signal(SIGWINCH);
    ASSERT_TRUE(session.waitFor([&] { return session.output().size() > drawn; }));
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

// A window too small at the start: the notice in place of the screen, and
// the program waits for the window to hold it.
constexpr const char* kNoticeAt70x20 = "The window is 70 x 20; this program needs 80 x 25: make it larger.";
constexpr const char* kRefusalAt70x20 =
    "RVT3: this program needs a terminal of 80 x 25; this one is 70 x 20: make the window larger and start the "
    "program again";

bool showsNotice(const PtySession& session, const std::string& notice) {
    return session.screen().rowText(1).rfind(notice, 0) == 0;
}

TEST(TerminalSize, ASmallTerminalShowsTheNoticeUntilItHoldsTheScreen) {
    TempDir dir;
    PtySession session({binary("RVT3")}, {.rows = 20, .columns = 70, .directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsNotice(session, kNoticeAt70x20); })) << session.screen().rowText(1);
    session.settle();
    EXPECT_TRUE(session.running()) << "it waits";
    EXPECT_EQ(session.output().find("HOST COMPUTER"), std::string::npos) << "nothing of the screen drawn";
    // Still too small, at another size; then larger than the screen.
    session.resize(22, 75);
    ASSERT_TRUE(session.waitFor([&] {
        return showsNotice(session, "The window is 75 x 22; this program needs 80 x 25: make it larger.");
    })) << session.screen().rowText(1);
    session.resize(30, 100);
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << session.screen().rowText(1);
    session.settle();
    EXPECT_TRUE(screenMatches(session.screen(), warningScreen('3')));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

TEST(TerminalSize, EscOrCtrlCWhileTheNoticeShowsGivesUpWithAMessage) {
    for (const char* key : {"\x1b", "\x03"}) {
        const std::string what = key[0] == 0x1b ? "ESC" : "Ctrl+C";
        TempDir dir;
        PtySession session({binary("RVT3")}, {.rows = 20, .columns = 70, .directory = dir.path()});
        ASSERT_TRUE(session.waitFor([&] { return showsNotice(session, kNoticeAt70x20); })) << what;
        session.send(key);
        EXPECT_EQ(session.waitExit(), 1) << what;
        EXPECT_NE(session.output().find(kRefusalAt70x20), std::string::npos) << what << "\n" << session.output();
        EXPECT_TRUE(showsNotice(session, kNoticeAt70x20)) << what << ": the notice stays above the report";
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << what;
        EXPECT_TRUE(session.screen().cursorVisible()) << what;
    }
}

TEST(TerminalSize, SignalsWhileTheNoticeShowsAreTakenAsEver) {
    for (int sig : {SIGTERM, SIGHUP}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.rows = 20, .columns = 70, .directory = dir.path()});
        ASSERT_TRUE(session.waitFor([&] { return showsNotice(session, kNoticeAt70x20); })) << "signal " << sig;
        session.signal(sig);
        EXPECT_EQ(session.waitExit(), 128 + sig);
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << "signal " << sig;
        EXPECT_TRUE(session.screen().cursorVisible()) << "signal " << sig;
    }
    // Ctrl+Z: the shell gets its terminal back; continued, the notice
    // again, and the wait goes on.
    TempDir dir;
    PtySession session({binary("RVT3")}, {.rows = 20, .columns = 70, .directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return showsNotice(session, kNoticeAt70x20); }));
    session.signal(SIGTSTP);
    ASSERT_TRUE(session.waitFor([&] { return session.stopped(); }));
    session.settle();
    EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << "the shell's mode while stopped";
    session.drawnBefore("\x1b[H\x1b[2Jthe shell's prompt");
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitFor([&] { return showsNotice(session, kNoticeAt70x20); })) << session.screen().rowText(1);
    EXPECT_EQ(session.terminalMode().c_lflag & ICANON, 0u);
    session.resize(25, 80);
    ASSERT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); }));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
}

// Keys that do not come from the terminal cannot give up a wait: refused at
// once, as ever.
TEST(TerminalSize, KeysThroughAPipeInASmallTerminalGetAMessageAndNothingDrawn) {
    TempDir dir;
    PtySession session({binary("RVT3")},
                       {.rows = 20, .columns = 70, .directory = dir.path(), .stdinFromPipe = true});
    const auto status = session.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    const std::string& out = session.output();
    EXPECT_NE(out.find("80 x 25"), std::string::npos) << out;
    EXPECT_NE(out.find("70 x 20"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b["), std::string::npos) << "nothing drawn";
}

TEST(PipedKeys, EachByteIsAKeyAndTheEndOfInputEndsTheWait) {
    TempDir dir;
    dir.link(binary("rvtrecord"), "RVT.EXE");
    {
        PtySession session({dir.copyOfProgram("RVT3")}, {.directory = dir.path(),
                                                         .environment = {{"RVT_RECORD_OUT", dir.file("record")}},
                                                         .stdinFromPipe = true});
        session.send("x\r");
        session.closeInput();
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_NE(dir.read("record").find("slots[4] = \"T\""), std::string::npos);
    }
    {
        PtySession session({binary("RVT4")}, {.directory = dir.path(), .stdinFromPipe = true});
        session.send("abc");
        session.closeInput();
        const auto status = session.waitExit();
        ASSERT_TRUE(status.has_value()) << "a closed input must not leave the program waiting";
        EXPECT_NE(*status, 0);
        EXPECT_NE(session.output().find("input has ended"), std::string::npos);
        EXPECT_TRUE(session.screen().cursorVisible());
    }
}

}  // namespace
}  // namespace rvt::test
