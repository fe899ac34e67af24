// Finding the program file to start, and the command tail.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "pty_harness.h"
#include "shared/handover.h"

namespace rvt {
namespace {

using test::TempDir;

void executable(const TempDir& dir, const std::string& name) {
    dir.write(name, "#!/bin/sh\n");
    chmod(dir.file(name).c_str(), 0755);
}

TEST(FindProgramFile, NameMatchesRegardlessOfCaseAndEnding) {
    struct Case {
        const char* file;
        const char* asked;
        bool found;
    };
    const Case cases[] = {
        {"RVT", "RVT.EXE", true},         {"rvt", "RVT.EXE", true},      {"RVT.EXE", "RVT.EXE", true},
        {"Vrmain.exe", "VRMAIN.EXE", true}, {"VRMAIN", "vrmain.exe", true}, {"RVT3", "RVT.EXE", false},
        {"RVT.EXE.bak", "RVT.EXE", false}, {"RVT", "RVT.COM", false},
    };
    for (const Case& c : cases) {
        TempDir here;
        executable(here, c.file);
        const FoundProgram f = findProgramFile(c.asked, here.path(), "/nonexistent");
        EXPECT_EQ(!f.path.empty(), c.found) << c.file << " for " << c.asked;
        if (c.found) {
            EXPECT_EQ(f.path, here.file(c.file));
        }
    }
}

TEST(FindProgramFile, CurrentDirectoryFirstThenTheProgramsOwn) {
    TempDir here, own;
    executable(own, "RVT");
    EXPECT_EQ(findProgramFile("RVT.EXE", here.path(), own.path()).path, own.file("RVT"));
    executable(here, "RVT.EXE");
    EXPECT_EQ(findProgramFile("RVT.EXE", here.path(), own.path()).path, here.file("RVT.EXE"));
}

TEST(FindProgramFile, ADirectoryInFrontIsHonoured) {
    TempDir here, other;
    executable(here, "LOOK");
    std::filesystem::create_directory(other.file("prog"));
    executable(other, "prog/look.exe");
    EXPECT_EQ(findProgramFile(other.file("prog") + "/LOOK.EXE", here.path(), here.path()).path,
              other.file("prog") + "/look.exe");
    EXPECT_TRUE(findProgramFile(other.path() + "/LOOK.EXE", here.path(), here.path()).path.empty())
        << "with a directory given, nowhere else is searched";
}

TEST(FindProgramFile, SaysWhyAFileCannotBeStarted) {
    TempDir here;
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", here.path(), here.path()).problem, "file not found");
    here.write("VRMAIN.EXE", "data");
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", here.path(), here.path()).problem, "permission denied");
    TempDir there;
    std::filesystem::create_directory(there.file("VRMAIN"));
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", there.path(), there.path()).problem, "it is a directory");
}

TEST(CommandLineTail, ArgumentsJoinedBySingleBlanksAsTyped) {
    char a0[] = "RVT", a1[] = "net", a2[] = "Bu";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(commandLineTailOf(1, argv), "");
    EXPECT_EQ(commandLineTailOf(2, argv), "net");
    EXPECT_EQ(commandLineTailOf(3, argv), "net Bu");
}

}  // namespace
}  // namespace rvt
