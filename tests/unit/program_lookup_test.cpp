// Finding the program file to start: the suite's programs beside the
// running one, the shop's where the shop keeps them, and files that someone
// else may have planted refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "shared/handover.h"
#include "shared/program_lookup.h"
#include "temp_dir.h"

namespace rvt {
namespace {

using test::TempDir;

void executable(const TempDir& dir, const std::string& name, mode_t mode = 0755) {
    dir.write(name, "#!/bin/sh\n");
    chmod(dir.file(name).c_str(), mode);
}

TEST(SuiteProgramNamed, TheBuildsListOfProgramsTellsTheSuitesFromTheShops) {
    struct Case {
        const char* name;
        const char* suiteName;  // nullptr: the shop's
        NextProgram next;
    };
    const Case cases[] = {
        {"RVT.EXE", "RVT", NextProgram::OfTheSuite},
        {"rvt", "RVT", NextProgram::OfTheSuite},
        {"/opt/rvt/Rvt3.exe", "RVT3", NextProgram::OfTheSuite},
        {"RVT6", "RVT6", NextProgram::OfTheSuite},
        {"MENUCARD.EXE", "MENUCARD", NextProgram::OfTheSuite},
        {"dskplan", "DSKPLAN", NextProgram::OfTheSuite},
        // The record viewer is the suite's, and leaves the terminal as it finds it.
        {"rvtrecord", "rvtrecord", NextProgram::Outside},
        {"VRMAIN.EXE", nullptr, NextProgram::Outside},
        {"LOOK.EXE", nullptr, NextProgram::Outside},
        {"/srv/store/LOOK.EXE", nullptr, NextProgram::Outside},
        {"RVT7", nullptr, NextProgram::Outside},
        {"RVT.COM", nullptr, NextProgram::Outside},
        {"RVT.EXE.EXE", nullptr, NextProgram::Outside},
        {"C:\\RVT\\RVT.EXE", nullptr, NextProgram::Outside},
        {".EXE", nullptr, NextProgram::Outside},
    };
    for (const Case& c : cases) {
        const SuiteProgram* program = suiteProgramNamed(c.name);
        if (c.suiteName) {
            ASSERT_NE(program, nullptr) << c.name;
            EXPECT_EQ(program->name, c.suiteName) << c.name;
        } else {
            EXPECT_EQ(program, nullptr) << c.name;
        }
        EXPECT_EQ(nextProgramNamed(c.name), c.next) << c.name;
    }
}

// The directories a look-up may look in: the suite's own (where the running
// program lives), one of the program path, the store's (programDirectory)
// and the current one.
enum class Where { Own, Listed, Store, Here };

struct File {
    Where where;
    const char* name;
};

struct Places {
    TempDir own, listed, store, here;
    const TempDir& at(Where where) const {
        switch (where) {
            case Where::Own: return own;
            case Where::Listed: return listed;
            case Where::Store: return store;
            case Where::Here: break;
        }
        return here;
    }
    std::string path(const File& file) const { return at(file.where).file(file.name); }
    FoundProgram find(const std::string& name) const {
        return findProgramFile(name, here.path(), own.path(), {listed.path()});
    }
};

// How a case asks for its program: by the name alone, or with the store's
// directory in front, as the error screen puts programDirectory there.
enum class Asked { Bare, InTheStore };

struct LookUpCase {
    const char* what;
    std::vector<File> files;
    const char* name;
    Asked asked;
    std::optional<File> found;  // none: "file not found"
};

void PrintTo(const LookUpCase& c, std::ostream* os) { *os << c.what; }

class LookUpOrder : public ::testing::TestWithParam<LookUpCase> {};

TEST_P(LookUpOrder, FindsTheFileWhereTheProgramsOwnerKeepsIt) {
    const LookUpCase& c = GetParam();
    Places places;
    for (const File& f : c.files) executable(places.at(f.where), f.name);
    const std::string name = c.asked == Asked::InTheStore ? places.store.path() + "/" + c.name : c.name;
    const FoundProgram found = places.find(name);
    if (c.found) {
        EXPECT_EQ(found.path, places.path(*c.found)) << found.problem;
    } else {
        EXPECT_EQ(found.path, "");
        EXPECT_EQ(found.problem, "file not found");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LookUpOrder,
    ::testing::Values(
        // The suite's programs: its own directory, the program path, the
        // current directory, each in any case and without ".EXE".
        LookUpCase{"the suite's own first", {{Where::Own, "RVT"}, {Where::Listed, "RVT"}, {Where::Here, "RVT.EXE"}},
                   "RVT.EXE", Asked::Bare, File{Where::Own, "RVT"}},
        LookUpCase{"then the program path", {{Where::Listed, "rvt"}, {Where::Here, "RVT.EXE"}}, "RVT.EXE",
                   Asked::Bare, File{Where::Listed, "rvt"}},
        LookUpCase{"then the current directory, any case", {{Where::Here, "rvt"}}, "RVT.EXE", Asked::Bare,
                   File{Where::Here, "rvt"}},
        LookUpCase{"the name as given before another case", {{Where::Own, "rvt.exe"}, {Where::Own, "RVT.EXE"}},
                   "RVT.EXE", Asked::Bare, File{Where::Own, "RVT.EXE"}},
        LookUpCase{"another program's name is not the program", {{Where::Own, "RVT3"}, {Where::Own, "RVT.EXE.bak"}},
                   "RVT.EXE", Asked::Bare, std::nullopt},
        LookUpCase{"only .EXE is left off", {{Where::Own, "RVT"}}, "RVT.COM", Asked::Bare, std::nullopt},
        LookUpCase{"the suite's program with a directory is that file alone", {{Where::Own, "DSKPLAN"}},
                   "DSKPLAN", Asked::InTheStore, std::nullopt},

        // The shop's programs: never beside the suite's.
        LookUpCase{"LOOK beside the suite is not the shop's",
                   {{Where::Own, "look"}, {Where::Own, "LOOK"}, {Where::Own, "LOOK.EXE"}}, "LOOK.EXE", Asked::Bare,
                   std::nullopt},
        LookUpCase{"the shop's LOOK.EXE, not the look beside the suite",
                   {{Where::Own, "look"}, {Where::Here, "LOOK.EXE"}}, "LOOK.EXE", Asked::Bare,
                   File{Where::Here, "LOOK.EXE"}},
        LookUpCase{"VRMAIN beside the suite is not the shop's", {{Where::Own, "vrmain"}}, "VRMAIN.EXE", Asked::Bare,
                   std::nullopt},
        // The store's directory first, then the program path, then the
        // current directory.
        LookUpCase{"the store's directory first",
                   {{Where::Store, "LOOK.EXE"}, {Where::Listed, "LOOK.EXE"}, {Where::Here, "LOOK.EXE"}}, "LOOK.EXE",
                   Asked::InTheStore, File{Where::Store, "LOOK.EXE"}},
        LookUpCase{"the store's directory in any case", {{Where::Store, "look"}, {Where::Here, "LOOK.EXE"}},
                   "LOOK.EXE", Asked::InTheStore, File{Where::Store, "look"}},
        LookUpCase{"without it in the store, the program path",
                   {{Where::Listed, "Look.exe"}, {Where::Here, "LOOK.EXE"}},
                   "LOOK.EXE", Asked::InTheStore, File{Where::Listed, "Look.exe"}},
        LookUpCase{"then the current directory", {{Where::Own, "LOOK.EXE"}, {Where::Here, "LOOK.EXE"}}, "LOOK.EXE",
                   Asked::InTheStore, File{Where::Here, "LOOK.EXE"}},
        // In the current directory only the name as written, with or
        // without ".EXE": not the system's commands in small letters.
        LookUpCase{"the current directory: without .EXE as written", {{Where::Here, "VRMAIN"}}, "VRMAIN.EXE",
                   Asked::Bare, File{Where::Here, "VRMAIN"}},
        LookUpCase{"the current directory: the name as given first", {{Where::Here, "LOOK"}, {Where::Here, "LOOK.EXE"}},
                   "LOOK.EXE", Asked::Bare, File{Where::Here, "LOOK.EXE"}},
        LookUpCase{"the current directory: no other case",
                   {{Where::Here, "look"}, {Where::Here, "look.exe"}, {Where::Here, "Look.Exe"}}, "LOOK.EXE",
                   Asked::Bare, std::nullopt},
        LookUpCase{"the current directory: a name asked in small letters as written", {{Where::Here, "vrmain"}},
                   "vrmain.exe", Asked::Bare, File{Where::Here, "vrmain"}},
        // A backslash is a character of the name like any other: a DOS
        // path in programDirectory is no directory.
        LookUpCase{"a DOS path is part of the name", {{Where::Here, "C:\\STORE\\LOOK.EXE"}, {Where::Here, "LOOK.EXE"}},
                   "C:\\STORE\\LOOK.EXE", Asked::Bare, File{Where::Here, "C:\\STORE\\LOOK.EXE"}}),
    [](const ::testing::TestParamInfo<LookUpCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ProgramPlaces, TheShopsProgramIsNotLookedForInTheSuitesDirectoryUnlessTheShopNamesIt) {
    TempDir suite, elsewhere;
    // Run from the suite's own directory: nowhere to look for the shop's program.
    EXPECT_TRUE(programPlaces("LOOK.EXE", suite.path(), suite.path(), {}).empty());
    executable(suite, "LOOK.EXE");
    EXPECT_EQ(findProgramFile("LOOK.EXE", suite.path(), suite.path(), {}).problem, "file not found");
    // Named in the program path (in full or as "."), or as programDirectory.
    for (const std::vector<std::string>& programPath :
         {std::vector<std::string>{suite.path()}, std::vector<std::string>{"."}}) {
        const auto places = programPlaces("LOOK.EXE", suite.path(), suite.path(), programPath);
        ASSERT_EQ(places.size(), 1u) << programPath[0];
        EXPECT_EQ(places[0].match, NameMatch::AnyCase) << programPath[0];
        EXPECT_EQ(findProgramFile("LOOK.EXE", suite.path(), suite.path(), programPath).path,
                  programPath[0] == "." ? suite.path() + "/./LOOK.EXE" : suite.file("LOOK.EXE"));
    }
    EXPECT_EQ(findProgramFile(suite.path() + "/LOOK.EXE", elsewhere.path(), suite.path(), {}).path,
              suite.file("LOOK.EXE"));
    // The current directory elsewhere: the name as written only.
    const auto places = programPlaces("LOOK.EXE", elsewhere.path(), suite.path(), {});
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].directory, elsewhere.path());
    EXPECT_EQ(places[0].naming, Naming::FromTheCurrentDirectory);
    EXPECT_EQ(places[0].match, NameMatch::AsWritten);
}

TEST(ProgramPlaces, ADirectoryNamedAgainIsLookedInOnce) {
    TempDir here, own, listed;
    std::vector<std::string> programPath(2000, listed.path());
    programPath.push_back(listed.path() + "/");
    programPath.push_back(listed.path() + "/./");
    programPath.push_back(listed.path() + "//");
    programPath.push_back(listed.path() + "/none/../");
    programPath.push_back("/.." + listed.path());
    programPath.push_back(own.path());
    programPath.push_back(here.path());  // the current directory, trusted where it is named in full
    const std::vector<ProgramPlace> places = programPlaces("RVT.EXE", here.path(), own.path(), programPath);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].directory, own.path());
    EXPECT_EQ(places[1].directory, listed.path());
    EXPECT_EQ(places[2].directory, here.path());
    for (const auto& place : places) EXPECT_EQ(place.naming, Naming::InFull) << place.directory;
    const std::vector<ProgramPlace> unlisted = programPlaces("RVT.EXE", here.path(), own.path(), {"."});
    ASSERT_EQ(unlisted.size(), 2u);
    EXPECT_EQ(unlisted[1].naming, Naming::FromTheCurrentDirectory) << "the current directory, named relative to itself";
    // The shop's program: the current directory named in the program path
    // matches in any case there.
    const std::vector<ProgramPlace> shops = programPlaces("LOOK.EXE", here.path(), own.path(), {here.path()});
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].naming, Naming::InFull);
    EXPECT_EQ(shops[0].match, NameMatch::AnyCase);
}

// What ssh and sudo ask of a file they trust, asked of a file of the current
// directory: the user's or root's, and writable by no one else.
TEST(FindProgramFile, AFileOfTheCurrentDirectoryMustBeTheUsersAndWritableByNoOneElse) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        const char* problem;  // nullptr: started
    };
    const uid_t self = geteuid();
    const uid_t other = self == 65534 ? 65533 : 65534;
    const bool canGiveAway = self == 0;
    const Case cases[] = {
        {"the user's, 0755", 0755, self, nullptr},
        {"the user's, 0700", 0700, self, nullptr},
        {"group-writable", 0775, self, "may be changed by its group"},
        {"writable by all", 0757, self, "may be changed by any user"},
        {"another user's", 0755, other, "belongs to another user"},
        {"root's", 0755, 0, nullptr},
    };
    for (const Case& c : cases) {
        if (c.owner != self && !canGiveAway) continue;  // only root can give a file away
        for (const char* name : {"rvt", "LOOK"}) {
            const std::string asked = name == std::string("rvt") ? "RVT.EXE" : "LOOK.EXE";
            TempDir here, own;
            executable(here, name, c.mode);
            if (c.owner != self) {
                ASSERT_EQ(chown(here.file(name).c_str(), c.owner, c.owner), 0);
            }
            const FoundProgram f = findProgramFile(asked, here.path(), own.path(), {});
            if (!c.problem) {
                EXPECT_EQ(f.path, here.file(name)) << c.what << ": " << f.problem;
                continue;
            }
            EXPECT_TRUE(f.path.empty()) << c.what;
            EXPECT_EQ(f.problem, "not started from the current directory: " + here.file(name) + " " + c.problem)
                << c.what;
            // The same file in a directory the user chose, which no one else may change, is started.
            EXPECT_EQ(findProgramFile(asked, own.path(), own.path(), {here.path()}).path, here.file(name)) << c.what;
        }
    }
    if (canGiveAway) {
        // A link that someone else made, to a file of root's.
        TempDir here, own;
        executable(own, "target");
        ASSERT_EQ(chown(own.file("target").c_str(), 0, 0), 0);
        here.link(own.file("target"), "rvt");
        ASSERT_EQ(lchown(here.file("rvt").c_str(), other, other), 0);
        TempDir elsewhere;
        EXPECT_EQ(findProgramFile("RVT.EXE", here.path(), elsewhere.path(), {}).problem,
                  "not started from the current directory: " + here.file("rvt") +
                      " is a link that belongs to another user");
    }
}

// A directory named in full is trusted as chosen only where no one else may
// change what it holds: in one that others may write, or below one that
// others may rename, each file is checked as one of the current directory.
TEST(FindProgramFile, ANamedDirectoryOthersMayChangeHasEachFileChecked) {
    struct Case {
        const char* what;
        mode_t directoryMode;     // of the directory named
        mode_t aboveMode;         // of the directory above it
        mode_t fileMode;
        const char* openBecause;  // nullptr: trusted as chosen; else "above" or "itself" and the reason
        const char* openWhere;
    };
    const Case cases[] = {
        {"closed, a file its group may change", 0755, 0755, 0775, nullptr, nullptr},
        {"writable by all", 0777, 0755, 0775, "may be changed by any user", "itself"},
        {"writable by its group", 0775, 0755, 0757, "may be changed by its group", "itself"},
        {"sticky, writable by all", 01777, 0755, 0775, "may be changed by any user", "itself"},
        {"below one writable by all", 0755, 0777, 0775, "may be changed by any user", "above"},
        {"below a sticky one, as /tmp", 0755, 01777, 0775, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        TempDir top, own, here;
        const std::string above = top.file("above"), named = top.file("above/store");
        std::filesystem::create_directories(named);
        chmod(named.c_str(), c.directoryMode);
        chmod(above.c_str(), c.aboveMode);
        const std::string file = named + "/LOOK.EXE";
        top.write("above/store/LOOK.EXE", "#!/bin/sh\n");
        chmod(file.c_str(), c.fileMode);
        for (const bool asProgramDirectory : {false, true}) {
            const FoundProgram f = asProgramDirectory
                                       ? findProgramFile(named + "/LOOK.EXE", here.path(), own.path(), {})
                                       : findProgramFile("LOOK.EXE", here.path(), own.path(), {named});
            if (!c.openBecause) {
                EXPECT_EQ(f.path, file) << c.what << ": " << f.problem;
                continue;
            }
            const std::string open = std::string(c.openWhere) == "itself" ? named : above;
            const std::string fileWhy =
                c.fileMode & S_IWGRP ? "may be changed by its group" : "may be changed by any user";
            EXPECT_EQ(f.path, "") << c.what;
            EXPECT_EQ(f.problem, "not started from a directory open to others (" + open + " " + c.openBecause +
                                     "): " + file + " " + fileWhy)
                << c.what;
        }
        // A file of the user's that no one else may change is started there.
        chmod(file.c_str(), 0755);
        EXPECT_EQ(findProgramFile("LOOK.EXE", here.path(), own.path(), {named}).path, file) << c.what;
        chmod(above.c_str(), 0755);  // for its removal
    }
    if (geteuid() == 0) {
        // Another user's directory and file, which no one else may change:
        // trusted with their owner, as the user chose them.
        TempDir store, own, here;
        executable(store, "LOOK.EXE");
        ASSERT_EQ(chown(store.file("LOOK.EXE").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(store.path().c_str(), 65534, 65534), 0);
        EXPECT_EQ(findProgramFile("LOOK.EXE", here.path(), own.path(), {store.path()}).path, store.file("LOOK.EXE"));
    }
}

TEST(FindProgramFile, ADirectoryNamedRelativeToTheCurrentOneGetsItsCheck) {
    // A file open to every user's changes, in the current directory and in
    // one below it, named by a relative programDirectory or program path.
    TempDir here, own;
    std::filesystem::create_directory(here.file("prog"));
    for (const char* name : {"LOOK", "prog/LOOK"}) executable(here, name, 0757);
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> programPath;
        std::string refused;  // the file named in the problem
    };
    const Case cases[] = {
        {"programDirectory ./", "./LOOK.EXE", {}, here.file("./LOOK")},
        {"programDirectory prog/", "prog/LOOK.EXE", {}, here.file("prog/LOOK")},
        {"program path .", "LOOK.EXE", {"."}, here.file("./LOOK")},
        {"program path prog", "LOOK.EXE", {"prog"}, here.file("prog/LOOK")},
        {"the current directory", "LOOK.EXE", {}, here.file("LOOK")},
    };
    for (const Case& c : cases) {
        const FoundProgram f = findProgramFile(c.name, here.path(), own.path(), c.programPath);
        EXPECT_TRUE(f.path.empty()) << c.what;
        EXPECT_EQ(f.problem, "not started from the current directory: " + c.refused + " may be changed by any user")
            << c.what;
    }
    // Named by its full path, the same directory is trusted as chosen.
    EXPECT_EQ(findProgramFile("LOOK.EXE", own.path(), own.path(), {here.file("prog")}).path, here.file("prog/LOOK"));
    EXPECT_EQ(findProgramFile(here.file("prog") + "/LOOK.EXE", own.path(), own.path(), {}).path,
              here.file("prog/LOOK"));
}

TEST(FindProgramFile, SaysWhyAFileCannotBeStarted) {
    TempDir here, own;
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", here.path(), own.path(), {}).problem, "file not found");
    here.write("VRMAIN.EXE", "data");
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", here.path(), own.path(), {}).problem, "permission denied");
    TempDir there;
    std::filesystem::create_directory(there.file("VRMAIN"));
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", there.path(), own.path(), {}).problem, "it is a directory");
    // A file that cannot be started is passed over for one that can.
    executable(there, "VRMAIN.EXE");
    EXPECT_EQ(findProgramFile("VRMAIN.EXE", there.path(), own.path(), {here.path()}).path, there.file("VRMAIN.EXE"));
}

}  // namespace
}  // namespace rvt
