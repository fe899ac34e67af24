// Handing the record from one program to the next through exec.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "expected_screens.h"
#include "pty_harness.h"
#include "screen_expect.h"
#include "version1_record.h"

namespace rvt::test {
namespace {

bool waiting(const PtySession& s) { return s.screen().rowText(12, 1, 38) == "Press [ENTER] when ready to proceed..."; }

struct TailCase {
    const char* program;
    std::vector<std::string> arguments;
    const char* digit;
    const char* slot63;  // nullptr: the slot stays empty
};
void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.program;
    for (const auto& word : c.arguments) *os << ' ' << word;
}

class EnterHandsOver : public ::testing::TestWithParam<TailCase> {};

TEST_P(EnterHandsOver, TheStandInReceivesSlots4And28And63) {
    const TailCase& c = GetParam();
    TempDir dir;
    dir.link(binary("rvtrecord"), "RVT.EXE");
    // Run from the directory of the stand-in, which it then finds first.
    std::vector<std::string> argv = {dir.copyOfProgram(c.program)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    PtySession session(argv, {.directory = dir.path(), .environment = {{"RVT_RECORD_OUT", dir.file("record")}}});
    ASSERT_TRUE(session.waitFor([&] { return waiting(session); }));
    session.send("\r");
    ASSERT_EQ(session.waitExit(), 0);
    const std::string record = dir.read("record");
    EXPECT_NE(record.find("record received by RVT.EXE"), std::string::npos) << record;
    EXPECT_NE(record.find("slots[4] = \"T\"\n"), std::string::npos) << record;
    EXPECT_NE(record.find(std::string("slots[28] = \"") + c.digit + "\"\n"), std::string::npos) << record;
    if (c.slot63) {
        EXPECT_NE(record.find(std::string("slots[63] = \"") + c.slot63 + "\"\n"), std::string::npos) << record;
    } else {
        EXPECT_EQ(record.find("slots[63] ="), std::string::npos) << record;
    }
    // The screen went across too: the stand-in sees the hidden cursor after the block.
    EXPECT_NE(record.find("screen: cursor 12,40 hidden"), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, EnterHandsOver,
    ::testing::Values(TailCase{"RVT3", {}, "3", nullptr}, TailCase{"RVT3", {"network", "start"}, "3", "network start"},
                      TailCase{"RVT5", {"x"}, "5", "x"}, TailCase{"RVT2", {}, "2", nullptr},
                      TailCase{"RVT6", {"Mixed", "Case"}, "6", "Mixed Case"}));

TEST(HandOverChain, TheChainEndsInTheTerminalModeOfItsFirstProgram) {
    // RVT4 started by RVT3 under the name RVT.EXE goes on with RVT3's screen
    // and, at its end, hands the terminal back in the shell's mode.
    TempDir dir;
    dir.link(binary("RVT4"), "RVT.EXE");
    PtySession session({dir.copyOfProgram("RVT3"), "first"}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return waiting(session); }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return waiting(session) && session.screen().rowText(5, 45, 48) == " #4 "; }));
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
    // The chain ended in the first program's terminal mode.
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
    EXPECT_TRUE(session.screen().cursorVisible());
}

// A stand-in for the next program that notes the terminal's mode during
// the exec, waits a while as a slow start would, and then goes on as
// `then` (a program) or ends.
std::string modeNotingStandIn(const std::string& then) {
    std::string script = "#!/bin/sh\nstty -a > mode-during-exec\nsleep 0.5\n";
    script += then.empty() ? "exit 0\n" : "exec '" + then + "'\n";
    return script;
}

bool noted(const std::string& mode, const std::string& flag) {
    return mode.find(" " + flag + " ") != std::string::npos || mode.find(" " + flag + "\n") != std::string::npos;
}

TEST(HandOverChain, ThePasteDuringTheExecIsTakenByTheNextProgramUnechoed) {
    // RVT3 starts RVT: the terminal stays in the suite's mode across the
    // exec, and a paste into it waits for RVT.
    TempDir dir;
    const std::string program = dir.copyOfProgram("RVT3");
    dir.write("RVT", modeNotingStandIn(binary("RVT")));
    chmod(dir.file("RVT").c_str(), 0755);
    PtySession session({program}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return waiting(session); }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return !dir.read("mode-during-exec").empty(); }));
    // A paste of keys that the title screen ignores.
    session.send(std::string(3000, 'x'));
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }, 10s)) << session.output();
    session.settle(500ms);
    EXPECT_TRUE(screenMatches(session.screen(), titleScreen(kTitleColour))) << "nothing of the paste echoed";
    EXPECT_EQ(session.output().find("xxxxxxxx"), std::string::npos);
    const std::string mode = dir.read("mode-during-exec");
    EXPECT_TRUE(noted(mode, "-echo")) << mode;
    EXPECT_TRUE(noted(mode, "-icanon")) << mode;
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(10s), 0);
    EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << "the chain's mode at its end";
    EXPECT_EQ(session.terminalMode().c_iflag, session.initialMode().c_iflag);
}

TEST(HandOverChain, AProgramOutsideTheSuiteGetsTheModeFromBeforeTheChain) {
    struct Case {
        const char* program;
        const char* next;
        const char* key;
    };
    for (const Case& c : {Case{"RVT", "VRMAIN", "\r"}, Case{"DSKPLAN", "LOOK", "d"}}) {
        // The shop's program in the current directory, the suite's elsewhere.
        TempDir suite, dir;
        const std::string program = suite.copyOfProgram(c.program);
        dir.write(c.next, modeNotingStandIn(""));
        chmod(dir.file(c.next).c_str(), 0755);
        PtySession session({program}, {.directory = dir.path(), .environment = {{"RVT_SOUND", "off"}}});
        ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press") != std::string::npos; })) << c.next;
        session.settle();
        session.send(c.key);
        EXPECT_EQ(session.waitExit(10s), 0) << c.next << session.output();
        const std::string mode = dir.read("mode-during-exec");
        EXPECT_TRUE(noted(mode, "echo")) << c.next << ": " << mode;
        EXPECT_TRUE(noted(mode, "icanon")) << c.next << ": " << mode;
    }
}

// The signals a program started from the chain begins with, from its
// /proc status: those it ignores and those blocked, as bit masks.
struct StartingSignals {
    unsigned long long ignored = 0, blocked = 0;
};
StartingSignals startingSignals(const std::string& status) {
    StartingSignals s;
    const auto field = [&](const char* name) {
        const auto at = status.find(name);
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + std::strlen(name)), nullptr, 16);
    };
    s.ignored = field("SigIgn:");
    s.blocked = field("SigBlk:");
    return s;
}
unsigned long long bit(int signalNumber) { return 1ull << (signalNumber - 1); }

// Across the exec the next program gets no ignored SIGPIPE (a closed pipe
// ends it as it would end any program); the next of the suite gets the
// signals it takes blocked until it holds the terminal, a program outside
// the suite none.
TEST(HandOverChain, TheNextProgramStartsWithTheSignalsAnExecShouldPassOn) {
    // Every signal that ends a program, and Ctrl+Z, resumes and resizes.
    unsigned long long held = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                  SIGPOLL, SIGPWR, SIGSTKFLT, SIGTSTP, SIGCONT, SIGWINCH}) {
        held |= bit(s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) held |= bit(s);
    struct Case {
        const char* program;
        const char* next;
        unsigned long long blocked;
    };
    for (const Case& c : {Case{"RVT3", "RVT", held}, Case{"RVT", "VRMAIN", 0}}) {
        // The next program in the current directory: the suite's own
        // directory holds only the one that starts it.
        TempDir suite, dir;
        const std::string program = suite.copyOfProgram(c.program);
        dir.write(c.next, "#!/bin/sh\nexec cat /proc/self/status > status\n");
        chmod(dir.file(c.next).c_str(), 0755);
        PtySession session({program}, {.directory = dir.path(), .environment = {{"RVT_SOUND", "off"}}});
        ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press") != std::string::npos; })) << c.next;
        session.settle();
        session.send("\r");
        EXPECT_EQ(session.waitExit(10s), 0) << c.next << session.output();
        const StartingSignals s = startingSignals(dir.read("status"));
        EXPECT_EQ(s.ignored & bit(SIGPIPE), 0u) << c.next << ": ignored " << std::hex << s.ignored;
        EXPECT_EQ(s.blocked, c.blocked) << c.next << ": blocked " << std::hex << s.blocked;
    }
}

TEST(HandOverFailures, AMissingTargetIsReportedWithTheTerminalRestored) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", [](const TempDir&) {}, "cannot start RVT.EXE: file not found"},
        {"not executable", [](const TempDir& d) { d.write("RVT.EXE", "#!/bin/sh\n"); }, "permission denied"},
        {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d.file("rvt")); }, "directory"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.prepare(dir);
        // Copy the program so that its own directory holds no RVT either.
        std::filesystem::copy_file(binary("RVT3"), dir.file("RVT3"));
        PtySession session({dir.file("RVT3")}, {.directory = dir.path()});
        const termios before = session.initialMode();
        ASSERT_TRUE(session.waitFor([&] { return waiting(session); })) << c.what;
        session.send("\r");
        const auto status = session.waitExit();
        ASSERT_TRUE(status.has_value()) << c.what;
        EXPECT_NE(*status, 0) << c.what;
        EXPECT_NE(session.output().find(c.message), std::string::npos) << c.what << ": " << session.output();
        EXPECT_EQ(session.terminalMode().c_lflag, before.c_lflag) << c.what;
        EXPECT_TRUE(session.screen().cursorVisible()) << c.what;
    }
}

// A program named like one of the suite's, planted in the current
// directory (one that others can write to, say), by someone else or open to
// others' changes.
const char kPlanted[] = "#!/bin/sh\necho planted > planted-ran\n";

TEST(PlantedPrograms, TheSuitesOwnProgramComesFirst) {
    TempDir dir;
    dir.write("rvt", kPlanted);
    chmod(dir.file("rvt").c_str(), 0755);
    PtySession session({binary("RVT3")}, {.directory = dir.path()});
    ASSERT_TRUE(session.waitFor([&] { return waiting(session); }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(25, 1, 5) == "Press"; }))
        << "the title screen of the suite's RVT";
    session.send("\x1b");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("planted-ran")));
}

TEST(PlantedPrograms, AreRefusedInTheCurrentDirectoryWithTheFileAndTheReason) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        const char* reason;
    };
    const Case cases[] = {
        {"group-writable", 0775, false, "may be changed by its group"},
        {"writable by all", 0757, false, "may be changed by any user"},
        {"another user's", 0755, true, "belongs to another user"},
    };
    for (const Case& c : cases) {
        // Only root can give a file to another user.
        if (c.otherOwner && geteuid() != 0) continue;
        TempDir own, here;
        const std::string program = own.copyOfProgram("RVT3");
        here.write("rvt", kPlanted);
        chmod(here.file("rvt").c_str(), c.mode);
        if (c.otherOwner) {
            ASSERT_EQ(chown(here.file("rvt").c_str(), 65534, 65534), 0);
        }
        PtySession session({program}, {.directory = here.path()});
        ASSERT_TRUE(session.waitFor([&] { return waiting(session); })) << c.what;
        session.send("\r");
        EXPECT_EQ(session.waitExit(), 1) << c.what;
        const std::string report = "RVT3: cannot start RVT.EXE: not started from the current directory: " +
                                   here.file("rvt") + " " + c.reason;
        EXPECT_NE(session.output().find(report), std::string::npos) << c.what << ": " << session.output();
        EXPECT_FALSE(std::filesystem::exists(here.file("planted-ran"))) << c.what;
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << c.what;
    }
}

TEST(PlantedPrograms, DirectoriesOfTheProgramPathAreTrustedAsChosen) {
    TempDir own, shared, here;
    const std::string program = own.copyOfProgram("RVT3");
    // A shared drive that shows other owners and looser modes.
    std::filesystem::copy_file(binary("rvtrecord"), shared.file("RVT.EXE"));
    chmod(shared.file("RVT.EXE").c_str(), 0775);
    here.write("rvt", kPlanted);
    chmod(here.file("rvt").c_str(), 0755);
    PtySession session({program}, {.directory = here.path(),
                                   .environment = {{"RVT_PROGRAM_PATH", "::" + shared.path() + ":"},
                                                   {"RVT_RECORD_OUT", here.file("record")}}});
    ASSERT_TRUE(session.waitFor([&] { return waiting(session); }));
    session.send("\r");
    ASSERT_EQ(session.waitExit(), 0) << session.output();
    EXPECT_NE(here.read("record").find("record received by RVT.EXE"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(here.file("planted-ran"))) << "the program path comes before";
}

TEST(HandOverFailures, ABadCarrierIsRefusedWithAReport) {
    for (const char* carrier : {"99", "abc", "1"}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.directory = dir.path(), .environment = {{"RVT_HANDOVER_FD", carrier}}});
        const auto status = session.waitExit();
        ASSERT_TRUE(status.has_value()) << carrier;
        EXPECT_EQ(*status, 1) << carrier;
        EXPECT_NE(session.output().find("cannot take over the record"), std::string::npos) << session.output();
    }
}

// A record's descriptor that stays open and gives nothing (a pipe that
// nobody writes: `sleep 30 | RVT_HANDOVER_FD=3 rvtrecord --json 3<&0`) holds
// no program for longer than the time a record may take to come: each
// ends with a report that says what the descriptor is, the suite's
// programs with status 1, the record viewer with its status for no input.
TEST(HandOverFailures, ADescriptorThatGivesNoRecordIsReportedInTime) {
    struct Case {
        std::vector<std::string> argv;
        int status;
    };
    const Case cases[] = {
        {{binary("RVT3")}, 1},
        {{binary("DSKPLAN")}, 1},
        {{binary("rvtrecord"), "--json"}, 66},
        {{binary("rvtrecord"), "start", "DSKPLAN"}, 66},
    };
    TempDir dir;
    // All at once: each waits out the time limit.
    std::vector<std::unique_ptr<PtySession>> sessions;
    for (const Case& c : cases) {
        sessions.push_back(std::make_unique<PtySession>(
            c.argv, SessionOptions{.directory = dir.path(),
                                   .environment = {{"RVT_HANDOVER_FD", "3"}, {"RVT_SOUND", "off"}},
                                   .redirections = {{3, Redirection::SilentPipe}}}));
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        PtySession& session = *sessions[i];
        const auto status = session.waitExit(15s);
        ASSERT_TRUE(status.has_value()) << cases[i].argv[0] << " still waits for the record";
        EXPECT_EQ(*status, cases[i].status) << cases[i].argv[0];
        EXPECT_NE(session.output().find("cannot take over the record of the previous program: no record came on "
                                        "descriptor 3 within 5 seconds: it is a pipe that stays open and gives none"),
                  std::string::npos)
            << session.output();
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << cases[i].argv[0];
    }
}

// A version-1 record's terminal mode (the platform's termios as it lay in
// memory) is read as the terminal would take it: BOTHER in the control
// flags means the speed is the rate in the speed field. The chain ends in
// that mode where its speed is one the line can be set to, and never in a
// mode of speed 0.
TEST(HandOverChain, AVersion1RecordsModeIsTakenWithItsSpeedAsTheTerminalWouldTakeIt) {
    constexpr tcflag_t kBother = CBAUDEX;  // the kernel's BOTHER
    struct Case {
        const char* what;
        speed_t code;         // the speed bits of the control flags
        speed_t speedField;   // c_ispeed and c_ospeed
        bool applied;
    };
    const Case cases[] = {
        {"BOTHER, 38400 baud in the speed fields", kBother, 38400, true},
        {"BOTHER, a rate the system has no name for", kBother, 12345, false},
        {"speed 0", B0, B0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PtySession probe({"/bin/true"}, {.directory = dir.path()});
        probe.waitExit();
        termios mode = probe.initialMode();
        // A mark of the record's mode: the erase character.
        mode.c_cc[VERASE] = 8;
        mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CBAUD)) | c.code;
        mode.c_ispeed = c.speedField;
        mode.c_ospeed = c.speedField;
        PtySession session({binary("RVT3")}, {.directory = dir.path(), .handOverBytes = asVersion1(HandOver{}, mode)});
        ASSERT_TRUE(session.waitFor([&] { return waiting(session); })) << c.what << ": " << session.output();
        session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0) << c.what;
        const termios after = session.terminalMode();
        EXPECT_EQ(cfgetospeed(&after), B38400) << c.what;
        EXPECT_EQ(after.c_cflag & CBAUD, static_cast<tcflag_t>(B38400)) << c.what;
        EXPECT_EQ(after.c_cc[VERASE], c.applied ? 8 : session.initialMode().c_cc[VERASE]) << c.what;
        EXPECT_EQ(after.c_lflag, session.initialMode().c_lflag) << c.what;
    }
}

}  // namespace
}  // namespace rvt::test
