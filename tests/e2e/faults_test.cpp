// Faults and signals in every state in which a program waits, and bad
// hand-overs: the terminal always comes back in the mode it had, with the
// cursor shown, and nothing is lost.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "pty_harness.h"
#include "waiting_states.h"

namespace rvt::test {
namespace {

// The screen's 25 x 80 cells, in a window of that size or larger.
std::string screenText(const VtermScreen& s) {
    std::string all;
    for (int r = 1; r <= kRows; ++r) all += s.rowText(r, 1, kColumns) + "\n";
    return all;
}

struct Case {
    const WaitingState* state;
    int signal;  // SIGTSTP: stop and continue; SIGWINCH: a resize
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.state->name << ", SIG" << sigabbrev_np(c.signal); }

class SignalsWhileWaiting : public ::testing::TestWithParam<Case> {};

TEST_P(SignalsWhileWaiting, TheTerminalComesBackAsItWas) {
    const WaitingState& state = *GetParam().state;
    const int sig = GetParam().signal;
    TempDir dir;
    if (state.withKeysFile) dir.write("KEYS.FIL", std::string(80 * 10, ' '));
    std::vector<std::string> argv = state.argv;
    argv[0] = binary(argv[0]);
    PtySession session(argv, {.directory = dir.path()});
    const std::string text = state.text;
    auto waiting = [&] { return session.screen().rowText(state.row).rfind(text, 0) == 0; };
    ASSERT_TRUE(session.waitFor(waiting)) << state.name << "\n" << screenText(session.screen());
    session.settle();
    const std::string drawn = screenText(session.screen());
    const termios before = session.initialMode();

    if (sig == SIGTSTP || sig == SIGWINCH) {
        if (sig == SIGTSTP) {
            session.signal(SIGTSTP);
            // A shell continues a job only once it has stopped.
            ASSERT_TRUE(session.waitFor([&] { return session.stopped(); })) << state.name;
            session.settle(100ms);  // what it wrote before it stopped
            EXPECT_EQ(session.terminalMode().c_lflag, before.c_lflag)
                << state.name << ": the shell gets its mode back while the program is stopped";
            EXPECT_TRUE(session.screen().cursorVisible()) << state.name;
        } else {
            session.resize(40, 120);
        }
        // Something else draws over the screen meanwhile.
        session.drawnBefore("\x1b[0m\x1b[H\x1b[2Jshell output");
        session.signal(sig == SIGTSTP ? SIGCONT : SIGWINCH);
        ASSERT_TRUE(session.waitFor([&] { return screenText(session.screen()) == drawn; }))
            << state.name << ": not repainted\n" << screenText(session.screen());
        EXPECT_EQ(session.terminalMode().c_lflag & ICANON, 0u) << state.name;
        EXPECT_TRUE(session.running()) << state.name;
        session.signal(SIGTERM);
        EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
    } else {
        session.signal(sig);
        const auto status = session.waitExit();
        ASSERT_TRUE(status.has_value()) << state.name;
        EXPECT_EQ(*status, 128 + sig) << state.name;
    }
    const termios after = session.terminalMode();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << state.name;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << state.name;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << state.name;
    EXPECT_TRUE(session.screen().cursorVisible()) << state.name;
    const std::string& out = session.output();
    // The margins go off only for a screen's last cell; where they did,
    // they are back on, last of all.
    if (out.find("\x1b[?7l") != std::string::npos) {
        EXPECT_TRUE(out.size() >= 5 && out.compare(out.size() - 5, 5, "\x1b[?7h") == 0)
            << state.name << ": automatic wrap back on, last of all";
    }
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const auto& state : kStates) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH}) cases.push_back({&state, sig});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(States, SignalsWhileWaiting, ::testing::ValuesIn(allCases()));

// Whether the program ends within the time, looked at without reading
// anything it writes.
bool endsUnread(PtySession& session, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!session.running()) return true;
        usleep(5000);
    }
    return !session.running();
}

TEST(OutputNobodyReads, ASignalEndsTheProgramWithinASecond) {
    // The terminal's reader stops (a terminal frozen, ssh stuck on the
    // network): resizes make the program repaint until the terminal takes
    // nothing more and the program waits in writing.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        PtySession session({binary("RVT3")}, {.directory = dir.path()});
        ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }));
        session.settle();
        for (int i = 0; i < 300; ++i) {
            session.resize(i % 2 ? 25 : 26, 80);
            usleep(2000);
        }
        usleep(200000);
        ASSERT_TRUE(session.running());
        const auto before = std::chrono::steady_clock::now();
        session.signal(sig);
        EXPECT_TRUE(endsUnread(session, 1s)) << "signal " << sig << ": still writing";
        const auto took = std::chrono::steady_clock::now() - before;
        std::printf("signal %d with the output stuck: ended after %lld ms\n", sig,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_EQ(session.waitExit(), 128 + sig);
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << "signal " << sig;
        EXPECT_EQ(session.terminalMode().c_iflag, session.initialMode().c_iflag) << "signal " << sig;
    }
}

// How each waiting state is left by a key, and with which exit status.
struct WayOut {
    const char* key;
    int status;
};
WayOut wayOutOf(const WaitingState& state) {
    const std::string name = state.name;
    if (name == "error screen") return {"x", 2};
    if (name == "closing prompt") return {"\r", 0};
    return {"\x1b", 0};
}

bool rawMode(const PtySession& s) { return (s.terminalMode().c_lflag & ICANON) == 0; }

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

const ClosedCase kClosed[] = {
    {"input", {0}},
    {"output", {1}},
    {"error output", {2}},
    {"input and output", {0, 1}},
    {"all three", {0, 1, 2}},
};

// A closed descriptor is never taken by one the program makes itself: a
// closed input has ended, a closed output takes the screen, and the program
// neither waits on its own descriptors nor reads its output back as signals.
TEST(ClosedStandardDescriptors, EveryWaitingStateBehavesAsWithThatInputOrOutput) {
    for (const WaitingState& state : kStates) {
        for (const ClosedCase& c : kClosed) {
            const std::string what = std::string(state.name) + ", closed " + c.name;
            TempDir dir;
            if (state.withKeysFile) dir.write("KEYS.FIL", std::string(80 * 10, ' '));
            std::vector<std::string> argv = state.argv;
            argv[0] = binary(argv[0]);
            SessionOptions options{.directory = dir.path()};
            for (int fd : c.closed) options.redirections.push_back({fd, Redirection::Closed});
            PtySession session(argv, options);
            const bool inputClosed = c.closed.front() == 0;
            const bool errorsShown = std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end();
            if (inputClosed) {
                // As with an input that has ended.
                EXPECT_EQ(session.waitExit(), 1) << what;
                if (errorsShown) {
                    EXPECT_NE(session.output().find("the keyboard input has ended"), std::string::npos)
                        << what << ": " << session.output();
                }
            } else {
                ASSERT_TRUE(session.waitFor([&] { return rawMode(session); })) << what;
                session.settle(300ms);
                EXPECT_TRUE(session.running()) << what << ": waits for a key";
                session.send(wayOutOf(state).key);
                EXPECT_EQ(session.waitExit(), wayOutOf(state).status) << what << ": " << session.output();
            }
            EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << what;
        }
    }
}

// A screen that cannot be shown is no success: a short report, status 1.
TEST(FailedOutput, AFullDeviceOrAClosedPipeEndsWithAReport) {
    struct Output {
        const char* name;
        Redirection redirection;
        const char* reason;
    };
    const Output outputs[] = {
        {"a full device", {1, Redirection::File, "/dev/full", O_WRONLY}, "No space left on device"},
        {"a pipe nobody reads", {1, Redirection::UnreadPipe}, "Broken pipe"},
    };
    struct Program {
        const char* name;
        std::vector<std::string> argv;
        bool withKeysFile;
        const char* reportName;
    };
    const Program programs[] = {
        {"warning screen", {"RVT3"}, false, "RVT3"},
        {"title screen", {"RVT"}, false, "RVT"},
        {"closing prompt", {"DSKPLAN"}, true, "DSKPLAN"},
        {"error screen", {"DSKPLAN"}, false, "DSKPLAN"},
        {"menu", {"MENUCARD", "BU"}, false, "MENUCARD"},
    };
    for (const Output& output : outputs) {
        for (const Program& program : programs) {
            for (const bool keysPiped : {false, true}) {
                const std::string what = std::string(program.name) + " on " + output.name +
                                         (keysPiped ? ", keys piped" : "");
                TempDir dir;
                if (program.withKeysFile) dir.write("KEYS.FIL", std::string(80 * 10, ' '));
                std::vector<std::string> argv = program.argv;
                argv[0] = binary(argv[0]);
                PtySession session(argv, {.directory = dir.path(), .stdinFromPipe = keysPiped,
                                          .redirections = {output.redirection}});
                // The key that would end the program, had its screen been shown.
                if (keysPiped) session.send("\r");
                const auto status = session.waitExit();
                ASSERT_TRUE(status.has_value()) << what;
                EXPECT_EQ(*status, 1) << what;
                const std::string expected =
                    std::string(program.reportName) + ": the screen cannot be shown: " + output.reason;
                EXPECT_NE(session.output().find(expected), std::string::npos) << what << ": " << session.output();
                EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << what;
            }
        }
    }
}

// Keys that cannot be read for another reason than their end say why.
TEST(FailedInput, TheReportGivesTheSystemsReason) {
    struct Input {
        const char* name;
        Redirection redirection;
        const char* reason;
    };
    TempDir dir;
    dir.write("KEYS.FIL", std::string(80 * 10, ' '));
    const Input inputs[] = {
        {"a directory", {0, Redirection::File, dir.path(), O_RDONLY}, "Is a directory"},
        {"a file open for writing only", {0, Redirection::File, dir.file("written"), O_WRONLY | O_CREAT},
         "Bad file descriptor"},
    };
    for (const Input& input : inputs) {
        for (const WaitingState& state : kStates) {
            const std::string what = std::string(state.name) + " reading " + input.name;
            TempDir run;
            if (state.withKeysFile) run.write("KEYS.FIL", std::string(80 * 10, ' '));
            std::vector<std::string> argv = state.argv;
            argv[0] = binary(argv[0]);
            PtySession session(argv, {.directory = run.path(), .redirections = {input.redirection}});
            EXPECT_EQ(session.waitExit(), 1) << what;
            EXPECT_NE(session.output().find(std::string("the keyboard cannot be read: ") + input.reason),
                      std::string::npos)
                << what << ": " << session.output();
            EXPECT_EQ(session.output().find("has ended"), std::string::npos) << what;
        }
    }
}

// A report after a failed start goes below the drawn screen: on a terminal
// taller than the screen every drawn row stays as it was.
TEST(ReportsAfterAFailedStart, StartOnAFreshLineBelowTheDrawnScreen) {
    struct Case {
        const char* what;
        const char* program;
        bool withKeysFile;
        const char* key;
        int unchangedRows;  // rows 1 to this one keep what they showed before the key
        const char* report;
    };
    const Case cases[] = {
        {"RVT without VRMAIN", "RVT", false, "\r", 24, "RVT: cannot start VRMAIN.EXE: file not found"},
        {"RVT3 without RVT", "RVT3", false, "\r", 25, "RVT3: cannot start RVT.EXE: file not found"},
        {"the error screen without LOOK", "DSKPLAN", false, "d", 25,
         "DSKPLAN: cannot start LOOK.EXE: file not found"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A copy, so that the program's own directory holds nothing to start.
        std::filesystem::copy_file(binary(c.program), dir.file(c.program));
        PtySession session({dir.file(c.program)}, {.rows = 30, .directory = dir.path()});
        ASSERT_TRUE(session.waitFor([&] { return rawMode(session); })) << c.what;
        session.settle(300ms);
        std::vector<std::string> before;
        for (int r = 1; r <= 25; ++r) before.push_back(session.screen().rowText(r));
        session.send(c.key);
        ASSERT_EQ(session.waitExit(), 1) << c.what;
        for (int r = 1; r <= c.unchangedRows; ++r) {
            EXPECT_EQ(session.screen().rowText(r), before[static_cast<std::size_t>(r - 1)]) << c.what << ", row " << r;
        }
        EXPECT_EQ(session.screen().rowText(26).rfind(c.report, 0), 0u) << c.what << ": " << session.screen().rowText(26);
        EXPECT_EQ(session.screen().cursorRow(), 27) << c.what << ": the shell goes on below the report";
        EXPECT_EQ(session.screen().cursorColumn(), 1) << c.what;
    }
}

HandOver longestTexts() {
    HandOver h;
    const std::string longest(32767, 'L');
    forEachMember(h.state, [&](const char*, auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<T, Text>) {
            member = longest;
        } else if constexpr (requires { member.size(); member[0]; }) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member[0])>, Text>) {
                for (auto& t : member) t = longest;
            }
        }
    });
    return h;
}

TEST(BadHandOvers, DamagedRecordsAreRefusedWithAReport) {
    HandOver good;
    good.state.slots[5] = "x";
    const std::string bytes = encodeRecord(good);
    std::string otherVersion = bytes;
    otherVersion[6] = 7;
    // An oversized record: a file of 20 GB (sparse) and an endless stream.
    TempDir big;
    {
        std::ofstream(big.file("20GB"), std::ios::binary) << "RVTREC";
        std::filesystem::resize_file(big.file("20GB"), 20ull << 30);
    }
    // The suite's programs end 1; the record viewer with a status of its
    // own, for no record (66) and for a record it refuses (65).
    constexpr int kNoRecord = 66, kRefused = 65;
    struct Bad {
        const char* what;
        std::map<std::string, std::string> environment;
        std::optional<std::string> bytes;
        const char* says;
        int viewerStatus;
        std::vector<Redirection> redirections = {};
    };
    const std::vector<Bad> cases = {
        {"a closed descriptor", {{"RVT_HANDOVER_FD", "57"}}, std::nullopt, "cannot be read from descriptor 57", kNoRecord},
        {"not a number", {{"RVT_HANDOVER_FD", "3x"}}, std::nullopt, "does not name a descriptor", kNoRecord},
        {"a standard descriptor", {{"RVT_HANDOVER_FD", "0"}}, std::nullopt, "standard descriptor", kNoRecord},
        {"a descriptor holding nothing", {}, std::string(), "holds no record", kNoRecord},
        {"a truncated record", {}, bytes.substr(0, bytes.size() - 9), "length does not match", kRefused},
        {"a record of another version", {}, otherVersion, "version 7", kRefused},
        {"a foreign file", {}, std::string("#!/bin/sh\nexit 0\n"), "not a hand-over record", kRefused},
        {"a file of 20 GB", {{"RVT_HANDOVER_FD", "5"}}, std::nullopt, "too large", kRefused,
         {{5, Redirection::File, big.file("20GB"), O_RDONLY}}},
        {"an endless stream", {{"RVT_HANDOVER_FD", "5"}}, std::nullopt, "too large", kRefused,
         {{5, Redirection::File, "/dev/zero", O_RDONLY}}},
    };
    for (const Bad& c : cases) {
        for (const char* program : {"RVT", "RVT3", "DSKPLAN", "rvtrecord"}) {
            TempDir dir;
            PtySession session({binary(program)}, {.directory = dir.path(), .environment = c.environment,
                                                   .handOverBytes = c.bytes, .redirections = c.redirections});
            const auto status = session.waitExit();
            ASSERT_TRUE(status.has_value()) << c.what << " " << program;
            EXPECT_EQ(*status, std::string(program) == "rvtrecord" ? c.viewerStatus : 1) << c.what << " " << program;
            EXPECT_NE(session.output().find(c.says), std::string::npos) << c.what << " " << program << ": " << session.output();
            EXPECT_EQ(session.output().find("\x1b[?7l"), std::string::npos) << "nothing drawn: " << c.what;
            EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag);
        }
    }
}

TEST(BadHandOvers, ARecordsTerminalModeThatLeavesTheTerminalUnusableIsNotApplied) {
    struct Case {
        const char* what;
        std::function<void(termios&)> craft;
    };
    const std::vector<Case> cases = {
        {"speed 0, which hangs the line up", [](termios& t) { cfsetospeed(&t, B0); }},
        {"output processing off", [](termios& t) { t.c_oflag &= ~static_cast<tcflag_t>(OPOST); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        PtySession probe({"/bin/true"}, {.directory = dir.path()});
        probe.waitExit();
        HandOver crafted;
        crafted.terminalMode = probe.initialMode();
        c.craft(*crafted.terminalMode);
        PtySession session({binary("RVT3")}, {.directory = dir.path(), .handOver = crafted});
        ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; })) << c.what;
        session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0) << c.what;
        const termios after = session.terminalMode();
        const termios& before = session.initialMode();
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before)) << c.what;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << c.what;
        EXPECT_EQ(after.c_cflag, before.c_cflag) << c.what;
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.what;
    }
}

TEST(Reports, TextsFromOutsideReachTheTerminalEscaped) {
    const std::string hostile = "\x1b]0;owned\a\x1b[2J";
    const std::string shown = "\\x1B]0;owned\\x07\\x1B[2J";
    struct Case {
        const char* what;
        const char* program;
        std::map<std::string, std::string> environment;
        std::optional<HandOver> handOver;
        const char* key;  // the key that leads to the report, on the screen that waits for it
    };
    TempDir dir;
    HandOver withDirectory;
    withDirectory.state.programDirectory = dir.file("no-such-directory") + hostile + "/";
    const std::vector<Case> cases = {
        {"RVT_VIDEO_MODE", "RVT3", {{"RVT_VIDEO_MODE", hostile}}, std::nullopt, nullptr},
        {"RVT_SOUND", "DSKPLAN", {{"RVT_SOUND", hostile}}, std::nullopt, nullptr},
        {"programDirectory", "DSKPLAN", {{"RVT_SOUND", "off"}}, withDirectory, "d"},
        {"RVT_RECORD_OUT", "rvtrecord", {{"RVT_RECORD_OUT", dir.file("no-such-directory/") + hostile}}, std::nullopt, nullptr},
    };
    // The record viewer's status for a record it cannot write.
    constexpr int kViewerCannotWrite = 74;
    for (const Case& c : cases) {
        PtySession session({binary(c.program)},
                           {.directory = dir.path(), .environment = c.environment, .handOver = c.handOver});
        if (c.key) {
            ASSERT_TRUE(session.waitFor([&] { return session.output().find("Press") != std::string::npos; })) << c.what;
            session.settle();
            session.send(c.key);
        }
        EXPECT_EQ(session.waitExit(), std::string(c.program) == "rvtrecord" ? kViewerCannotWrite : 1) << c.what;
        EXPECT_NE(session.output().find(shown), std::string::npos) << c.what << ": " << session.output();
        EXPECT_EQ(session.output().find("\x1b]0;"), std::string::npos) << c.what;
        EXPECT_EQ(session.output().find("\x1b[2J"), std::string::npos) << c.what;
    }
}

// Runs a program without a terminal, through the helper that measures it:
// standard input /dev/null, standard output and error into `output`, then
// `setUp` in the child (to change any of them, or set more up).
struct Measured {
    int status = -1;
    std::string output;
    long peakKb = -1;
    long cpuMicroseconds = -1;
};
Measured runMeasured(const std::vector<std::string>& argv, const std::function<void()>& setUp) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        // The standard descriptors first, so that what `setUp` opens takes
        // no descriptor still needed (the test may have inherited some).
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (out[0] > 2) close(out[0]);
        if (out[1] > 2) close(out[1]);
        const int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        if (none > 2) close(none);
        for (const char* name : {"RVT_HANDOVER_FD", "RVT_RECORD_OUT", "RVT_VIDEO_MODE", "RVT_PROGRAM_PATH"}) {
            unsetenv(name);
        }
        setUp();
        std::vector<std::string> all = {binary("measured_run")};
        all.insert(all.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (auto& a : all) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    Measured m;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) m.output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto at = m.output.rfind("peak ");
    if (at != std::string::npos) {
        std::sscanf(m.output.c_str() + at, "peak %ld cpu %ld", &m.peakKb, &m.cpuMicroseconds);
        m.output.erase(at);
    }
    return m;
}

// The program with descriptor 5 set up by `descriptor5` as the record's carrier.
Measured runWithRecordOn5(const std::string& program, const std::function<void()>& descriptor5) {
    return runMeasured({program}, [&] {
        descriptor5();
        setenv("RVT_HANDOVER_FD", "5", 1);
    });
}

// An oversized record is refused before it is read: its size (or its
// header's) is checked first, and no more than the longest record is read.
TEST(BadHandOvers, AnOversizedRecordIsRefusedWithoutReadingIt) {
    // Peak memory of a refused record: well under 8 MB, the program's own
    // size included (the longest record holds about 6 MB of texts).
    constexpr long kPeakLimitKb = 8 * 1024;
    TempDir big;
    {
        std::ofstream(big.file("20GB"), std::ios::binary) << "RVTREC";
        std::filesystem::resize_file(big.file("20GB"), 20ull << 30);
    }
    HandOver h;
    h.state.slots[9] = "through a pipe";
    std::string header = encodeRecord(h).substr(0, 12);
    header[8] = header[9] = header[10] = '\x7f';  // a length of about 2 GB
    const std::string valid = encodeRecord(h);
    ASSERT_LT(valid.size(), 65536u) << "the record fits into a pipe's buffer";
    const auto pipeWith = [](const std::string& bytes) {
        return [bytes] {
            int p[2];
            if (pipe(p) != 0) _exit(125);
            if (write(p[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(125);
            close(p[1]);
            dup2(p[0], 5);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> descriptor5;
        const char* says;
    };
    const Case cases[] = {
        {"an endless stream", [] { dup2(open("/dev/zero", O_RDONLY), 5); }, "is too large"},
        {"a file of 20 GB", [&] { dup2(open(big.file("20GB").c_str(), O_RDONLY), 5); }, "is too large"},
        {"a header that claims 2 GB", pipeWith(header), "is too large"},
        {"a record through a pipe", pipeWith(valid), "slots[9] = \"through a pipe\""},
        {"a record with bytes after it", pipeWith(valid + "x"), "length does not match"},
        {"a short foreign stream", pipeWith("#!/bin/sh\nexit 0\n"), "not a hand-over record"},
    };
    for (const char* program : {"RVT3", "rvtrecord"}) {
        // What the program takes without any record to speak of; a build
        // with the sanitizers takes more than 8 MB before it reads a byte.
        const long baseline = runWithRecordOn5(binary(program), pipeWith("")).peakKb;
        const long limit = std::max(kPeakLimitKb, baseline + 2048);
        for (const Case& c : cases) {
            const Measured m = runWithRecordOn5(binary(program), c.descriptor5);
            const bool accepted = std::string(c.says).rfind("slot", 0) == 0;
            if (accepted && std::string(program) != "rvtrecord") continue;  // RVT3 would wait for a key
            // The record viewer refuses a record with a status of its own.
            const int refused = std::string(program) == "rvtrecord" ? 65 : 1;
            EXPECT_EQ(m.status, accepted ? 0 : refused) << c.what << ", " << program << ": " << m.output;
            EXPECT_NE(m.output.find(c.says), std::string::npos) << c.what << ", " << program << ": " << m.output;
            EXPECT_GT(m.peakKb, 0) << c.what;
            EXPECT_LT(m.peakKb, limit) << c.what << ", " << program << " (" << baseline << " KB without a record)";
        }
    }
}

// The JSON that a shop's program hands to `rvtrecord start --from` is read
// in a small multiple of its size however it is made: 36 MB of brackets is
// refused at the first one the record has no place for, and a memory limit
// below what an input needs ends in a report with the status of a system
// that failed the viewer, not in a crash.
TEST(JsonInput, IsReadInLittleMemoryAndRunningOutIsAReport) {
    constexpr std::size_t kBrackets = 36'000'000;
    TempDir dir;
    dir.write("small.json", R"({"nosuch": 1})");
    dir.write("brackets.json", R"({"screen": {"text": )" + std::string(kBrackets, '['));
    dir.write("long.json", R"({"reserved1": ")" + std::string(30'000'000, 'w') + "\"}");
    const auto start = [&](const std::string& file, std::optional<rlim_t> addressSpace) {
        return runMeasured({binary("rvtrecord"), "start", "--from", dir.file(file), "DSKPLAN"}, [&] {
            if (chdir(dir.path().c_str()) != 0) _exit(125);
            const rlimit limit{addressSpace.value_or(RLIM_INFINITY), addressSpace.value_or(RLIM_INFINITY)};
            if (addressSpace && setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        });
    };
    const Measured refused = start("small.json", std::nullopt);
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_NE(refused.output.find("nosuch: no member of that name"), std::string::npos) << refused.output;

    const Measured brackets = start("brackets.json", std::nullopt);
    EXPECT_EQ(brackets.status, refused.status) << brackets.output;
    EXPECT_NE(brackets.output.find("brackets.json: screen.text[0]: a row of 80 characters is wanted, not an array"),
              std::string::npos)
        << brackets.output;
    // The input once, and what the program takes without it.
    EXPECT_LT(brackets.peakKb, refused.peakKb + static_cast<long>(kBrackets * 3 / 2 / 1024)) << refused.peakKb;

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers reserve more address space than any limit here
    // 48 MB: room for the program and the input, not for the input's text
    // taken whole as well.
    constexpr rlim_t kAddressSpace = 48u << 20;
    const Measured limited = start("long.json", kAddressSpace);
    constexpr int kSystemFailed = 71;  // the record viewer's EX_OSERR
    EXPECT_EQ(limited.status, kSystemFailed) << limited.output;
    EXPECT_EQ(limited.output.rfind("rvtrecord: ", 0), 0u) << limited.output;
    EXPECT_NE(limited.output.find("not enough memory to read"), std::string::npos) << limited.output;
#endif
}

// A flood of keys that the screen ignores (a paste, a key held down, a
// pipe) is taken without drawing between the keys: the screen is brought up
// to date once, when the program would wait. The output is byte for byte
// that of the way out alone, and the keys cost little CPU.
TEST(KeyFloods, IgnoredKeysAreTakenWithoutDrawingBetweenThem) {
    // 100,000 keys take some tens of milliseconds; drawing after each took
    // seconds. The margin allows for a loaded machine; the sanitizers make
    // every key several times dearer (about 1 s here under load), and
    // drawing after each key dearer still.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kCpuLimitMicroseconds = 4'000'000;
#else
    constexpr long kCpuLimitMicroseconds = 1'000'000;
#endif
    const std::string flood(100000, 'a');
    for (const WaitingState& state : kStates) {
        TempDir dir;
        if (state.withKeysFile) dir.write("KEYS.FIL", std::string(80 * 10, ' '));
        const WayOut way = wayOutOf(state);
        const auto run = [&](const std::string& keys, const std::string& output) {
            dir.write("keys", keys);
            return runMeasured({binary(state.argv[0])}, [&] {
                if (chdir(dir.path().c_str()) != 0) _exit(126);
                dup2(open("keys", O_RDONLY), 0);
                dup2(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            });
        };
        const Measured alone = run(way.key, "alone");
        const Measured flooded = run(flood + way.key, "flooded");
        EXPECT_EQ(alone.status, way.status) << state.name << ": " << alone.output;
        EXPECT_EQ(flooded.status, way.status) << state.name << ": " << flooded.output;
        EXPECT_EQ(dir.read("flooded"), dir.read("alone")) << state.name << ": the output is unchanged";
        EXPECT_GE(flooded.cpuMicroseconds, 0) << state.name;
        EXPECT_LT(flooded.cpuMicroseconds, kCpuLimitMicroseconds) << state.name;
    }
}

// The same through the terminal, as a paste arrives.
TEST(KeyFloods, APasteOnTheTerminalChangesNoByteOfTheOutput) {
    const std::string paste(20000, 'a');
    for (const WaitingState& state : kStates) {
        std::string outputs[2];
        for (int flooded = 0; flooded < 2; ++flooded) {
            TempDir dir;
            if (state.withKeysFile) dir.write("KEYS.FIL", std::string(80 * 10, ' '));
            PtySession session({binary(state.argv[0])}, {.directory = dir.path()});
            ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(state.row).rfind(state.text, 0) == 0; }))
                << state.name;
            session.settle();
            if (flooded) session.send(paste);
            session.send(wayOutOf(state).key);
            EXPECT_EQ(session.waitExit(20s), wayOutOf(state).status) << state.name;
            outputs[flooded] = session.output();
        }
        EXPECT_EQ(outputs[1].size(), outputs[0].size()) << state.name;
        EXPECT_TRUE(outputs[1] == outputs[0]) << state.name;
    }
}

TEST(BadHandOvers, ARecordWithEveryTextAtItsLongestTravelsWhole) {
    TempDir dir;
    dir.link(binary("rvtrecord"), "RVT.EXE");
    PtySession session({dir.copyOfProgram("RVT3"), "tail"}, {.directory = dir.path(),
                                                  .environment = {{"RVT_RECORD_OUT", dir.file("record")}},
                                                  .handOver = longestTexts()});
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }, 10s));
    session.send("\r");
    ASSERT_EQ(session.waitExit(10s), 0);
    const std::string record = dir.read("record");
    const std::string longest(32767, 'L');
    EXPECT_NE(record.find("slots[100] = \"" + longest + "\""), std::string::npos);
    EXPECT_NE(record.find("reserved30 = \"" + longest + "\""), std::string::npos);
    EXPECT_NE(record.find("slots[63] = \"tail\""), std::string::npos);
    EXPECT_NE(record.find("slots[4] = \"T\""), std::string::npos);
}

}  // namespace
}  // namespace rvt::test
