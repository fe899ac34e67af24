// The program lines that a run-time error reports: the innermost routine's
// line wherever the fault arises, on the error screen and in the short report.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "memory_device.h"
#include "keys_file.h"
#include "no_terminal.h"
#include "estimator/backup_estimator.h"
#include "shared/colour_scheme.h"
#include "row_text.h"
#include "shared/startup_init.h"
#include "temp_dir.h"

namespace rvt {
namespace {

using test::TempDir;

using test::rowText;

// Runs the test's body in the directory, the estimator's current directory.
class InDirectory {
public:
    explicit InDirectory(const TempDir& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
    }
    ~InDirectory() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

std::string sampleKeysFile() { return test::keysFile(std::vector<std::string>(10, "      1000")); }

struct Fault {
    const char* what;
    std::function<void(const TempDir&)> makeKeysFile;
    std::function<void(SharedState&)> spoilRecord;  // after the start-up, before the estimate
    const char* numbers;  // the error number with the loop counters, as row 3 shows them
    int line;
    // The error screen draws its header from the same colour table: a fault
    // there strikes the error screen too, which is not trapped again, and
    // ends the program with the header's line.
    bool errorScreenFails = false;
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

class FaultsInTheEstimate : public ::testing::TestWithParam<Fault> {};

// The estimate with the error screen armed, as the estimator runs it; X on
// the error screen ends it, and the screen it showed is kept.
TEST_P(FaultsInTheEstimate, ShowTheLineOfTheInnermostRoutine) {
    const Fault& fault = GetParam();
    TempDir dir;
    fault.makeKeysFile(dir);
    InDirectory here(dir);

    test::MemoryDevice device;
    Console console(device, raiseIllegalFunctionCall);
    SharedState record;
    ErrorReport report;
    for (int i = 1; i <= 16; ++i) record.colourTable[i] = i % 2 ? 15.0f : 0.0f;
    copyColourCodes(record.colourTable, record.colourCodes);
    startupInitialisation(console, record, report.loopIndex);
    report.programName = "DSKPLAN.EXE";
    fault.spoilRecord(record);

    ScreenHeader header;
    KeysFile keys;
    test::NoTerminal terminal;
    ProgramChain chain(terminal);
    device.queueKeys("x");
    auto run = [&] {
        return armErrorScreen(
            console, record, header, report, chain, [&] { showEstimate(console, record, header, keys, report); },
            [] {});
    };
    if (fault.errorScreenFails) {
        try {
            run();
            ADD_FAILURE() << fault.what << ": no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(std::to_string(e.number()) + "/13/0", fault.numbers) << fault.what;
            EXPECT_EQ(e.line(), fault.line) << fault.what;
        }
        EXPECT_TRUE(device.screensAtKeys().empty()) << fault.what;
        return;
    }
    EXPECT_EQ(run(), 2) << fault.what;
    ASSERT_EQ(device.screensAtKeys().size(), 1u) << fault.what;
    const ConsoleState& shown = device.screensAtKeys()[0];
    const std::string numbers = std::string(" ") + fault.numbers + " ";
    EXPECT_EQ(rowText(shown, 3, 26, 25 + static_cast<int>(numbers.size())), numbers) << fault.what;
    const std::string line = " " + std::to_string(fault.line) + " ";
    EXPECT_EQ(rowText(shown, 5, 1, 25 + static_cast<int>(line.size())), "         ON LINE NUMBER: " + line)
        << fault.what;
}

void keysFile(const TempDir& dir) { dir.write("KEYS.FIL", sampleKeysFile()); }
void untouched(SharedState&) {}

INSTANTIATE_TEST_SUITE_P(
    Places, FaultsInTheEstimate,
    ::testing::Values(
        Fault{"keys file missing", [](const TempDir&) {}, untouched, "53/13/0", 171},
        Fault{"keys file a directory", [](const TempDir& d) { std::filesystem::create_directory(d.file("KEYS.FIL")); },
              untouched, "75/13/0", 171},
        Fault{"a record that cannot be read",
              [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("KEYS.FIL").c_str(), 0600), 0); }, untouched,
              "57/13/0", 16000},
        Fault{"the table's colours refused", keysFile, [](SharedState& s) { s.colourTable[1] = 32; }, "5/13/0",
              16070},
        Fault{"the totals' colours refused", keysFile, [](SharedState& s) { s.colourTable[9] = -1; }, "5/9/0",
              16280},
        Fault{"the header's colours refused", keysFile, [](SharedState& s) { s.colourTable[13] = 32; }, "5/13/0",
              51010, true},
        Fault{"the header's rule colour no number of 16 bits", keysFile,
              [](SharedState& s) { s.colourTable[27] = 1e6f; }, "6/13/0", 51020, true}));

TEST(FaultsBeforeTheErrorScreen, EndTheProgramWithTheStartUpLine) {
    // A colour entry of the handed record that is no number of 16 bits: the
    // integer copy of the start colours refuses it.
    TempDir dir;
    keysFile(dir);
    InDirectory here(dir);
    test::MemoryDevice device;
    Console console(device, raiseIllegalFunctionCall);
    SharedState record;
    record.colourTable[25] = 1e9f;
    test::NoTerminal terminal;
    ProgramChain chain(terminal);
    try {
        backupEstimator(console, record, chain);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.line(), 11);
    }
    EXPECT_EQ(ProgramLine::current(), 0) << "every line opened is closed again";
}

TEST(ProgramLines, AnInnerRoutineHandsTheCallersLineBackOnReturnAndThrow) {
    EXPECT_EQ(ProgramLine::current(), 0);
    ProgramLine outer(20);
    {
        ProgramLine inner(171);
        inner.moveTo(173);
        EXPECT_EQ(ProgramLine::current(), 173);
    }
    EXPECT_EQ(ProgramLine::current(), 20);
    try {
        ProgramLine inner(52010);
        throw RuntimeError(5, "refused");
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.line(), 52010) << "the line in force where the error was raised";
        EXPECT_EQ(ProgramLine::current(), 20);
    }
}

}  // namespace
}  // namespace rvt
