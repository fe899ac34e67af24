// Where the programs of a chain find the program they start: the suite's
// own beside them, the shop's LOOK.EXE and VRMAIN.EXE where the shop keeps
// them, never a command of the same name that happens to stand beside the
// suite's programs (as /usr/bin/look does on most systems).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

// A program that notes in the shop that it ran, by its own note's name.
void notingProgram(const TempDir& dir, const std::string& name, const std::string& note, const TempDir& shop) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    dir.write(name, "#!/bin/sh\necho ran > '" + shop.file(note) + "'\n");
    chmod(dir.file(name).c_str(), 0755);
}

// The suite as installed beside other commands: a copy of the program, and
// commands whose names match the shop's program in another case or without
// ".EXE", each noting "beside-the-suite".
struct SuiteBeside {
    SuiteBeside(const char* program, std::initializer_list<const char*> commands, const TempDir& shop) {
        path = dir.copyOfProgram(program);
        for (const char* command : commands) notingProgram(dir, command, "beside-the-suite", shop);
    }
    TempDir dir;
    std::string path;
};

// Whether RVT_PROGRAM_PATH is set for a case.
enum class ProgramPath { Unset, NamesTheSuitesDirectory };

// Where the shop keeps the program it starts, and how the chain names it.
struct ShopCase {
    const char* what;
    std::vector<std::string> inTheShop;  // files of the current directory, each noting "shop"
    std::string programDirectory;        // the record's; "{store}" stands for a directory of its own
    std::vector<std::string> inTheStore;
    ProgramPath programPath;
    const char* note;    // the note of the program started; nullptr: none starts
    const char* report;  // the report when none starts
};

std::string withStore(const std::string& text, const TempDir& store) {
    const auto at = text.find("{store}");
    return at == std::string::npos ? text : text.substr(0, at) + store.path() + text.substr(at + 7);
}

// Runs a program of the suite from the shop with what the case puts in place,
// presses `key` once `ready` holds and judges what was started.
void judgeStart(const ShopCase& c, const char* program, std::initializer_list<const char*> beside,
                const std::function<bool(const VtermScreen&)>& ready, const char* key) {
    TempDir shop, store;
    SuiteBeside suite(program, beside, shop);
    for (const auto& name : c.inTheShop) notingProgram(shop, name, "shop", shop);
    for (const auto& name : c.inTheStore) notingProgram(store, name, "shop", shop);
    SessionOptions options{.directory = shop.path(), .environment = {{"RVT_SOUND", "off"}}};
    if (c.programPath == ProgramPath::NamesTheSuitesDirectory) {
        options.environment["RVT_PROGRAM_PATH"] = suite.dir.path();
    }
    if (!c.programDirectory.empty()) {
        HandOver record;
        record.state.programDirectory = withStore(c.programDirectory, store);
        options.handOver = record;
    }
    PtySession session({suite.path}, options);
    ASSERT_TRUE(session.waitFor([&] { return ready(session.screen()); })) << c.what << ": " << session.output();
    session.settle();
    session.send(key);
    const auto status = session.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << c.what;
    for (const char* note : {"shop", "beside-the-suite"}) {
        EXPECT_EQ(std::filesystem::exists(shop.file(note)), c.note && std::string(c.note) == note)
            << c.what << ": " << note << "; " << session.output();
    }
    if (c.note) {
        EXPECT_EQ(*status, 0) << c.what << ": " << session.output();
    } else {
        EXPECT_EQ(*status, 1) << c.what;
        EXPECT_NE(session.output().find(c.report), std::string::npos) << c.what << ": " << session.output();
        EXPECT_EQ(session.terminalMode().c_lflag, session.initialMode().c_lflag) << c.what;
    }
}

// DSKPLAN without a keys file shows the error screen; D starts LOOK.EXE.
TEST(ShopPrograms, TheErrorScreensDStartsTheShopsLookNeverTheOneBesideTheSuite) {
    const ShopCase cases[] = {
        {"LOOK.EXE in the current directory", {"LOOK.EXE"}, "", {}, ProgramPath::Unset, "shop", nullptr},
        {"LOOK without .EXE in the current directory", {"LOOK"}, "", {}, ProgramPath::Unset, "shop", nullptr},
        {"LOOK.EXE in the store's programDirectory", {}, "{store}/", {"LOOK.EXE"}, ProgramPath::Unset, "shop",
         nullptr},
        {"look.exe in the store's programDirectory", {}, "{store}/", {"look.exe"}, ProgramPath::Unset, "shop", nullptr},
        {"a relative programDirectory", {"prog/LOOK.EXE"}, "prog/", {}, ProgramPath::Unset, "shop", nullptr},
        {"the store's directory without one: the current directory", {"LOOK.EXE"}, "{store}/", {},
         ProgramPath::Unset, "shop", nullptr},
        {"no LOOK.EXE", {}, "", {}, ProgramPath::Unset, nullptr, "DSKPLAN: cannot start LOOK.EXE: file not found"},
        {"only the system's look in the current directory", {"look"}, "", {}, ProgramPath::Unset, nullptr,
         "DSKPLAN: cannot start LOOK.EXE: file not found"},
        // The shop may name the suite's directory for its programs.
        {"the program path names the suite's directory", {}, "", {}, ProgramPath::NamesTheSuitesDirectory,
         "beside-the-suite", nullptr},
    };
    for (const ShopCase& c : cases) {
        judgeStart(c, "DSKPLAN", {"look", "LOOK.EXE"}, showsErrorScreen, "d");
    }
}

// RVT's ENTER starts VRMAIN.EXE.
TEST(ShopPrograms, RvtStartsTheShopsVrmainNeverTheOneBesideTheSuite) {
    const ShopCase cases[] = {
        {"VRMAIN in the current directory", {"VRMAIN"}, "", {}, ProgramPath::Unset, "shop", nullptr},
        {"VRMAIN.EXE in the current directory", {"VRMAIN.EXE"}, "", {}, ProgramPath::Unset, "shop", nullptr},
        {"no VRMAIN", {}, "", {}, ProgramPath::Unset, nullptr, "RVT: cannot start VRMAIN.EXE: file not found"},
        {"only the system's vrmain in the current directory", {"vrmain"}, "", {}, ProgramPath::Unset, nullptr,
         "RVT: cannot start VRMAIN.EXE: file not found"},
        {"the program path names the suite's directory", {}, "", {}, ProgramPath::NamesTheSuitesDirectory,
         "beside-the-suite", nullptr},
    };
    for (const ShopCase& c : cases) {
        judgeStart(c, "RVT", {"vrmain", "VRMAIN.EXE"}, showsTitlePrompt, "\r");
    }
}

// Run from the suite's own directory, the suite's programs there are not
// the shop's: D finds no LOOK.EXE.
TEST(ShopPrograms, TheSuitesDirectoryAsTheCurrentOneHoldsNoProgramOfTheShops) {
    TempDir suite;
    const std::string program = suite.copyOfProgram("DSKPLAN");
    notingProgram(suite, "LOOK.EXE", "beside-the-suite", suite);
    PtySession session({program}, {.directory = suite.path(), .environment = {{"RVT_SOUND", "off"}}});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
    session.send("d");
    EXPECT_EQ(session.waitExit(), 1);
    EXPECT_NE(session.output().find("DSKPLAN: cannot start LOOK.EXE: file not found"), std::string::npos)
        << session.output();
    EXPECT_FALSE(std::filesystem::exists(suite.file("beside-the-suite")));
}

}  // namespace
}  // namespace rvt::test
