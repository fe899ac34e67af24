// `--help` and `--version` alone answer on standard output; with anything
// beside them they are command tail like any other.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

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
    EXPECT_EQ(out.rfind("Usage: " + c.program, 0), 0u) << out;
    EXPECT_NE(out.find("Settings (environment):\r\n  TERM "), std::string::npos) << out;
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

// The variables a program's --help lists under its settings: each line
// names one or more, separated by ", ", before its description.
std::set<std::string> settingsInHelp(const std::string& help) {
    std::set<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inSettings = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Settings (environment):") {
            inSettings = true;
            continue;
        }
        if (!inSettings) continue;
        if (line.empty()) break;
        std::istringstream named(line.substr(0, line.find("  ", 2)));
        std::string name;
        while (std::getline(named >> std::ws, name, ',')) names.insert(name);
    }
    return names;
}

// The source of a manual page named as "RVT2(1)" names it.
std::string manualPage(const std::string& manPage) {
    const auto open = manPage.find('(');
    std::ifstream file(std::string(RVT_MAN_DIR) + "/" + manPage.substr(0, open) + "." +
                       manPage.substr(open + 1, manPage.size() - open - 2));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The variables a manual page's ENVIRONMENT section names: the words in
// capitals with an underscore, and TERM, COLORTERM and LANG; the record's
// descriptor, which the suite sets for the program it starts, left aside.
std::set<std::string> settingsInManualPage(const std::string& page) {
    const auto start = page.find("\n.SH ENVIRONMENT\n");
    if (start == std::string::npos) return {};
    const auto end = page.find("\n.SH ", start + 1);
    const std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    static const std::regex variable(R"(\b([A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9]|TERM|COLORTERM|LANG)\b)");
    std::set<std::string> names;
    for (auto m = std::sregex_iterator(section.begin(), section.end(), variable); m != std::sregex_iterator(); ++m) {
        if ((*m)[1] != "RVT_HANDOVER_FD") names.insert((*m)[1]);
    }
    return names;
}

std::string helpOf(const std::string& program) {
    TempDir dir;
    PtySession session({binary(program), "--help"}, {.directory = dir.path()});
    EXPECT_EQ(session.waitExit(), 0);
    return session.output();
}

// --help and the manual page list the same settings, and reelvault(7)
// tells every one of them.
TEST_P(HelpAndVersion, HelpAndTheManualPageListTheSameSettings) {
    const auto& c = GetParam();
    const std::set<std::string> listed = settingsInHelp(helpOf(c.program));
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed, settingsInManualPage(manualPage(c.manPage))) << c.manPage;
    const std::set<std::string> told = settingsInManualPage(manualPage("reelvault(7)"));
    for (const std::string& name : listed) EXPECT_TRUE(told.contains(name)) << name << " in reelvault(7)";
}

// A setting's wrong value ends a program that reads it, before the program
// takes the terminal, and changes nothing for one that does not: the
// program runs as without it.
TEST_P(HelpAndVersion, AWrongSettingEndsOnlyAProgramThatReadsIt) {
    const auto& c = GetParam();
    const std::set<std::string> listed = settingsInHelp(helpOf(c.program));
    struct Wrong {
        std::string variable;
        std::string value;
        std::string report;
    };
    const Wrong wrongs[] = {
        {"RVT_SOUND", "loud", "RVT_SOUND must be auto, bell or off, not \"loud\""},
        {"RVT_VIDEO_MODE", "7", "RVT_VIDEO_MODE must be 0, 1, 2 or 3, not \"7\""},
    };
    for (const Wrong& wrong : wrongs) {
        TempDir dir;
        PtySession session({binary(c.program)},
                           {.directory = dir.path(), .environment = {{wrong.variable, wrong.value}}});
        if (listed.contains(wrong.variable)) {
            EXPECT_EQ(session.waitExit(), 1) << wrong.variable;
            EXPECT_NE(session.output().find(wrong.report), std::string::npos) << wrong.variable << ": " << session.output();
            continue;
        }
        // Those that wait for a key end with ESC.
        session.settle();
        if (session.running()) session.send("\x1b");
        EXPECT_EQ(session.waitExit(), 0) << wrong.variable << ": " << session.output();
        EXPECT_EQ(session.output().find(wrong.variable), std::string::npos) << session.output();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, HelpAndVersion,
                         ::testing::Values(HelpCase{"RVT", "RVT(1)"}, HelpCase{"RVT2", "RVT2(1)"},
                                           HelpCase{"RVT6", "RVT2(1)"}, HelpCase{"MENUCARD", "MENUCARD(1)"},
                                           HelpCase{"DSKPLAN", "DSKPLAN(1)"}, HelpCase{"rvtrecord", "rvtrecord(1)"}));

// The settings each program reads: the tune's only where there is a tune,
// the program path only where a program is started, the record viewer's
// file only in the viewer, which draws no screen.
TEST(HelpSettings, EachProgramListsTheSettingsItReads) {
    const std::set<std::string> screen = {"TERM", "RVT_VIDEO_MODE", "NO_COLOR", "COLORTERM", "LC_ALL", "LC_CTYPE", "LANG"};
    const auto with = [&screen](std::initializer_list<const char*> more) {
        std::set<std::string> names = screen;
        names.insert(more.begin(), more.end());
        return names;
    };
    EXPECT_EQ(settingsInHelp(helpOf("MENUCARD")), screen);
    EXPECT_EQ(settingsInHelp(helpOf("RVT")), with({"RVT_PROGRAM_PATH"}));
    EXPECT_EQ(settingsInHelp(helpOf("RVT3")), with({"RVT_PROGRAM_PATH"}));
    EXPECT_EQ(settingsInHelp(helpOf("DSKPLAN")),
              with({"RVT_SOUND", "SSH_CONNECTION", "SSH_TTY", "RVT_PROGRAM_PATH"}));
    EXPECT_EQ(settingsInHelp(helpOf("rvtrecord")),
              (std::set<std::string>{"TERM", "RVT_PROGRAM_PATH", "RVT_RECORD_OUT"}));
}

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
