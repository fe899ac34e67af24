// `--help` and `--version` alone answer on standard output; with anything
// beside them they are command tail like any other.

#include <fcntl.h>
#include <gtest/gtest.h>

#include "expected_screens.h"
#include "pty_harness.h"
#include "shared/program_help.h"

namespace rvt::test {
namespace {

// Each test starts a built program on a pseudo-terminal in its own temporary directory and judges
// it by its output and exit status. A case pairs a program with the manual page its help must
// point to, and the two names can differ: RVT6 is documented in RVT2(1). The parameterised tests
// go over the case list, the others use one fixed program.
struct HelpCase {
    std::string program;
    std::string manPage;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// HelpCase. A failing case then shows its program.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.program; }

class HelpAndVersion : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpAndVersion, HelpNamesTheKeysTheSettingsAndTheManPageWithStatusZero) {
    const auto& c = GetParam();
    TempDir dir;
    PtySession session({binary(c.program), "--help"}, {.directory = dir.path()});
    EXPECT_EQ(session.waitExit(), 0);
    const std::string& out = session.output();
    // A backward search from position 0 can match only at the very start, so anything printed
    // before the usage line fails here.
    EXPECT_EQ(out.rfind("Usage: " + c.program, 0), 0u) << out;
    EXPECT_NE(out.find("RVT_VIDEO_MODE"), std::string::npos);
    EXPECT_NE(out.find("See " + c.manPage + " and reelvault(7)."), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b"), std::string::npos) << "no screen is drawn";
}

TEST_P(HelpAndVersion, VersionIsOneLineWithStatusZero) {
    const auto& c = GetParam();
    TempDir dir;
    PtySession session({binary(c.program), "--version"}, {.directory = dir.path()});
    EXPECT_EQ(session.waitExit(), 0);
    // The whole output is compared, so an extra line fails too. The \r\n is what a terminal in its
    // usual output mode makes of a newline.
    EXPECT_EQ(session.output(), c.program + " (REELVAULT PLUS) " + std::string(suiteVersion()) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, HelpAndVersion,
                         ::testing::Values(HelpCase{"RVT", "RVT(1)"}, HelpCase{"RVT2", "RVT2(1)"},
                                           HelpCase{"RVT6", "RVT2(1)"}, HelpCase{"MENUCARD", "MENUCARD(1)"},
                                           HelpCase{"DSKPLAN", "DSKPLAN(1)"}, HelpCase{"rvtrecord", "rvtrecord(1)"}));

// The record viewer's arguments are commands of its own, not a command tail.
TEST(RecordViewerHelp, TellsItsCommandsAndNotTheCommandTailRule) {
    TempDir dir;
    PtySession session({binary("rvtrecord"), "--help"}, {.directory = dir.path()});
    EXPECT_EQ(session.waitExit(), 0);
    const std::string& out = session.output();
    EXPECT_EQ(out.find("The command tail is data"), std::string::npos) << out;
    // This positive check is needed beside the one above, which empty output would also pass.
    EXPECT_NE(out.find("Under its own name the arguments are one of the commands above"), std::string::npos) << out;
}

TEST(HelpAndVersionOnAFullDevice, AreReportedAndNoSuccess) {
    TempDir dir;
    // Every write to /dev/full fails with ENOSPC. Only descriptor 1 is redirected, so the report
    // of the failure can still reach the terminal and session.output().
    PtySession session({binary("DSKPLAN"), "--help"},
                       {.directory = dir.path(),
                        .redirections = {{.descriptor = 1, .kind = Redirection::File, .path = "/dev/full",
                                          .flags = O_WRONLY}}});
    EXPECT_EQ(session.waitExit(), 1);
    EXPECT_NE(session.output().find("DSKPLAN: the answer cannot be written: No space left on device"),
              std::string::npos)
        << session.output();
}

// Only the argument alone is an option: beside another word, or written
// otherwise, it is the command tail and the program runs.
TEST(HelpAndVersionBesideATail, AreCommandTailAndTheProgramRuns) {
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"--help", "x"}, {"x", "--version"}, {"--HELP"}, {"-h"}}) {
        TempDir dir;
        std::vector<std::string> argv{binary("RVT3")};
        argv.insert(argv.end(), tail.begin(), tail.end());
        PtySession session(argv, {.directory = dir.path()});
        // A program that took the tail for an option would end without drawing the warning, so the
        // wait would fail.
        EXPECT_TRUE(session.waitFor([&] { return showsWarning(session.screen()); })) << tail[0];
        EXPECT_EQ(session.output().find("Usage:"), std::string::npos);
        session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0);
    }
}

}  // namespace
}  // namespace rvt::test
