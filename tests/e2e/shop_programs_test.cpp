// The shop's own programs in the chain: a VRMAIN written as a shell script
// reads the record with `rvtrecord --json` and starts the suite's programs
// with `rvtrecord start`, setting the members that only the store programs
// set; one written in Python does the same through the sample shop's
// module. Judged by what the operator sees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "shared/mode_encoding.h"
#include "expected_screens.h"
#include "pty_harness.h"

namespace rvt::test {
namespace {

using Json = nlohmann::json;

// The suite as a shop installs it: the programs in a directory of their own,
// open to every user, with rvtrecord on the PATH of the shop's scripts.
class InstalledSuite {
public:
    InstalledSuite() {
        for (const char* program : {"rvtrecord", "DSKPLAN", "RVT", "RVT3", "MENUCARD"}) dir_.copyOfProgram(program);
    }
    std::string rvtrecord() const { return dir_.file("rvtrecord"); }
    std::string program(const std::string& name) const { return dir_.file(name); }
    std::string path() const { return dir_.path() + ":/usr/bin:/bin"; }

private:
    TempDir dir_;
};

void script(const TempDir& dir, const std::string& name, const std::string& body) {
    dir.write(name, "#!/bin/sh\n" + body);
    chmod(dir.file(name).c_str(), 0755);
}

// Whether some row of the screen shows the text.
bool shows(const VtermScreen& screen, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        if (screen.rowText(row, 1, 80).find(text) != std::string::npos) return true;
    }
    return false;
}

Json readJson(const TempDir& dir, const std::string& name) {
    const std::string text = dir.read(name);
    EXPECT_FALSE(text.empty()) << name;
    return Json::parse(text.empty() ? "{}" : text);
}

TEST(ShopVrmain, ReceivesTheChainsRecordAsJson) {
    InstalledSuite suite;
    TempDir shop;
    script(shop, "VRMAIN", "rvtrecord --json > record.json\n");
    PtySession session({suite.program("RVT3"), "t3", "tail"},
                       {.directory = shop.path(), .environment = {{"PATH", suite.path()}, {"RVT_VIDEO_MODE", "2"}}});
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send(" ");
    ASSERT_EQ(session.waitExit(), 0) << session.output();
    const Json record = readJson(shop, "record.json");
    EXPECT_EQ(std::system((std::string(RVT_VALIDATE_RECORD) + " " + shop.file("record.json")).c_str()), 0)
        << "the chain's record fits the record's JSON Schema";
    const Json& slots = record["slots"];
    ASSERT_EQ(slots.size(), 101u);
    EXPECT_EQ(slots[4], "T");
    EXPECT_EQ(slots[28], "3");
    EXPECT_EQ(slots[31], "S");
    EXPECT_EQ(slots[61], "Mar. 25, 1987");
    EXPECT_EQ(slots[63], "t3 tail");
    EXPECT_EQ(record["displayMode"], "GRAPHICS/COLOR");
    // The colour display's pairs, their attributes and the title attribute,
    // and the integer copy of each.
    const std::vector<int> pairs = {14, 0, 15, 0, 15, 4, 31, 4, 31, 0, 14, 9, 9, 0, 15, 0, 3, 0};
    const std::vector<int> attributes = {14, 15, 79, 207, 143, 158, 9, 15, 3};
    ASSERT_EQ(record["colourTable"].size(), 61u);
    for (std::size_t i = 1; i <= 18; ++i) EXPECT_EQ(record["colourTable"][i], pairs[i - 1]) << "entry " << i;
    for (std::size_t i = 21; i <= 29; ++i) EXPECT_EQ(record["colourTable"][i], attributes[i - 21]) << "entry " << i;
    EXPECT_EQ(record["colourTable"][30], 48);
    for (std::size_t i = 1; i <= 30; ++i) {
        EXPECT_EQ(record["colourCodes"][i].get<double>(), record["colourTable"][i].get<double>()) << "entry " << i;
    }
    // The title screen with its wait bar went along; the chain's terminal is handed back.
    EXPECT_NE(record["screen"]["text"][24].get<std::string>().find("\u2500 PLEASE WAIT \u2500"), std::string::npos);
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
}

// A VRMAIN that starts the estimator as the store programs do, with the
// members that only they set.
std::string startsEstimator(const std::string& settings) { return "exec rvtrecord start " + settings + " DSKPLAN\n"; }

// 25 characters, with the small square of code page 437 (254).
const char kWrongKeyText[] = " \u25a0 PRESS ENTER, D OR X \u25a0 ";

TEST(ShopVrmain, StartsTheEstimatorInNetworkModeSilentWithItsTextsAndItsLook) {
    InstalledSuite suite;
    TempDir shop, store;
    shop.write("KEYS.FIL", keysFile(kSampleCounts));
    chmod(shop.file("KEYS.FIL").c_str(), 0444);
    // LOOK of the store's program directory shows what it received; one in
    // the current directory must not be the one started.
    std::filesystem::copy_file(suite.rvtrecord(), store.file("LOOK.EXE"));
    script(shop, "LOOK.EXE", "echo the wrong LOOK\n");
    const std::string settings = "--set 'slots[66]=NETBIOS' --set soundSetting=OFF --set 'wrongKeyText=" +
                                 std::string(kWrongKeyText) + "' --set programDirectory=" + store.path() + "/";
    script(shop, "VRMAIN", startsEstimator(settings));
    const SessionOptions options = {.directory = shop.path(),
                                    .environment = {{"PATH", suite.path()}, {"RVT_SOUND", "bell"}},
                                    .unprivileged = true};
    {
        // A keys file that the user may only read, opened for the network.
        PtySession session({shop.file("VRMAIN")}, options);
        ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
        session.settle(500ms);  // time for a tune that should not come
        EXPECT_EQ(session.screen().rowText(3, 26, 34), " 70/13/0 ");
        EXPECT_EQ(session.screen().rowText(3, 37, 56), " DISK WRITE PROTECT ");
        EXPECT_EQ(session.output().find('\a'), std::string::npos) << "soundSetting OFF: no tune";
        // A wrong key writes the text where the cursor stands, below the message.
        session.send("q");
        ASSERT_TRUE(session.waitFor([&] { return shows(session.screen(), "PRESS ENTER, D OR X"); }));
        EXPECT_EQ(session.screen().rowText(4, 1, 25), kWrongKeyText);
        session.send("d");
        EXPECT_EQ(session.waitExit(), 0) << session.output();
        // The record viewer as LOOK writes the record it received.
        EXPECT_NE(session.output().find("record received by LOOK.EXE"), std::string::npos) << session.output();
        EXPECT_NE(session.output().find("programDirectory = \"" + store.path() + "/\""), std::string::npos);
        EXPECT_EQ(session.output().find("the wrong LOOK"), std::string::npos);
    }
    {
        // The same file without the network: the estimate.
        script(shop, "VRMAIN", startsEstimator("--set soundSetting=OFF"));
        PtySession session({shop.file("VRMAIN")}, options);
        ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); })) << session.output();
        EXPECT_EQ(session.screen().rowText(16, 53, 76), kSampleTotals);
        session.send("\r");
        EXPECT_EQ(session.waitExit(), 0);
    }
    {
        // Without soundSetting the error tune sounds (here on the bell).
        script(shop, "VRMAIN", startsEstimator("--set 'slots[66]=NETBIOS'"));
        PtySession session({shop.file("VRMAIN")}, options);
        ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
        EXPECT_TRUE(session.waitFor([&] { return session.output().find('\a') != std::string::npos; }));
        session.send("x");
        EXPECT_EQ(session.waitExit(), 2);
    }
}

// The record that the estimator hands to LOOK, full of glyphs and with its
// screen, read as JSON, handed on from that JSON and read again: the same.
TEST(ShopLook, TheEstimatorsRecordGoesThroughJsonUnchanged) {
    InstalledSuite suite;
    TempDir shop, store;
    script(store, "LOOK.EXE",
           "rvtrecord --json > first.json || exit 1\n"
           "exec rvtrecord start --from first.json rvtrecord --json > second.json\n");
    script(shop, "VRMAIN",
           startsEstimator("--set 'wrongKeyText=\u2554\u2550\u2557 \u00e9\u00bd\u2591' --set 'reserved1=\x01\x7f' "
                           "--set programDirectory=" + store.path() + "/ --set soundSetting=OFF"));
    PtySession look({shop.file("VRMAIN")}, {.directory = shop.path(), .environment = {{"PATH", suite.path()}}});
    ASSERT_TRUE(look.waitFor([&] { return showsErrorScreen(look.screen()); })) << look.output();
    look.send("qd");
    ASSERT_EQ(look.waitExit(), 0) << look.output();
    const std::string first = shop.read("first.json");
    EXPECT_EQ(shop.read("second.json"), first);
    const Json record = Json::parse(first);
    EXPECT_EQ(record["lineStrings"][2].get<std::string>().substr(0, 6), "\u2550\u2550");
    EXPECT_EQ(record["blockGlyph"], "\u2588");
    EXPECT_EQ(record["formFeedText"], "\f");
    EXPECT_EQ(record["reserved1"], "\x01\x7f");
    // The control character escaped, DEL as itself, as JSON has them.
    EXPECT_NE(first.find("\"reserved1\":\"\\u0001\x7f\""), std::string::npos);
    EXPECT_EQ(record["wrongKeyText"], "\u2554\u2550\u2557 \u00e9\u00bd\u2591");
    EXPECT_NE(record["screen"]["text"][0].get<std::string>().find("ERROR DETECTED"), std::string::npos);
    EXPECT_EQ(record["screen"]["text"][3].get<std::string>().find("\u2554\u2550\u2557 \u00e9\u00bd\u2591"), 0u)
        << "the wrong key's text on the screen";
}

// The record viewer's statuses, which no program of the suite uses: a
// command line it does not take, input that cannot become a record, no
// input, a program found that cannot be started, none found.
constexpr int kUsage = 64, kBadInput = 65, kNoInput = 66, kCannotStart = 126, kNotFound = 127;

struct BadStart {
    const char* what;
    std::vector<std::string> arguments;  // after "rvtrecord start"
    const char* report;
    int status;
};

TEST(RvtrecordStart, BadInputIsReportedInOneLineAndNothingStarts) {
    InstalledSuite suite;
    TempDir shop;
    shop.write("KEYS.FIL", keysFile(kSampleCounts));
    shop.write("bad.json", "{\n  \"slots\": [\n}\n");
    shop.write("wide.json", "{\"estimatorPreset\": 1e39}");
    const std::vector<BadStart> cases = {
        {"unknown member", {"--set", "networkType=NETBIOS", "DSKPLAN"}, "--set networkType=NETBIOS: no member networkType", kBadInput},
        {"index out of range", {"--set", "slots[101]=NETBIOS", "DSKPLAN"}, "entry 101 is out of range: slots has entries 0 to 100", kBadInput},
        {"no number", {"--set", "colourTable[3]=five", "DSKPLAN"}, "colourTable[3]=five: a number is wanted, not \"five\"", kBadInput},
        {"too large", {"--set", "colourCodes[3]=70000", "DSKPLAN"}, "70000 does not fit a 16-bit integer", kBadInput},
        {"too long", {"--set", "wrongKeyText=" + std::string(32768, 'w'), "DSKPLAN"}, "it may hold at most 32767", kBadInput},
        {"not in code page 437", {"--set", "wrongKeyText=\u20ac5", "DSKPLAN"}, "code page 437 has no character \"\u20ac\"", kBadInput},
        {"JSON that does not parse", {"--from", "bad.json", "DSKPLAN"}, "bad.json: the JSON does not parse at line 3, column 1", kBadInput},
        {"JSON that does not fit", {"--from", "wide.json", "DSKPLAN"}, "wide.json: estimatorPreset: 1e39 does not round to a finite single-precision number", kBadInput},
        {"a file that cannot be read", {"--from", "missing.json", "DSKPLAN"}, "cannot read missing.json: No such file", kNoInput},
        {"a directory", {"--from", ".", "DSKPLAN"}, "cannot read .: Is a directory", kNoInput},
        {"no program", {"--set", "soundSetting=OFF"}, "start wants the program to start", kUsage},
        {"an unknown option", {"--fresh", "DSKPLAN"}, "start has no option --fresh", kUsage},
        {"a setting without its value", {"--set"}, "--set wants a value", kUsage},
    };
    for (const BadStart& c : cases) {
        std::vector<std::string> argv = {suite.rvtrecord(), "start"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        PtySession session(argv, {.directory = shop.path()});
        EXPECT_EQ(session.waitExit(), c.status) << c.what;
        const std::string& out = session.output();
        EXPECT_EQ(out.rfind("rvtrecord: ", 0), 0u) << c.what << ": " << out;
        EXPECT_NE(out.find(c.report), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": one line, and no screen: " << out;
    }
    // A damaged record received is refused as the suite's programs refuse it.
    PtySession damaged({suite.rvtrecord(), "start", "DSKPLAN"},
                       {.directory = shop.path(), .handOverBytes = std::string("RVTREC\x01\x00garbage", 15)});
    EXPECT_EQ(damaged.waitExit(), kBadInput);
    EXPECT_NE(damaged.output().find("rvtrecord: cannot take over the record"), std::string::npos) << damaged.output();
    EXPECT_FALSE(showsClosingPrompt(damaged.screen()));
}

// `rvtrecord start` becomes the program it starts, and a shop's script gets
// that program's status: the viewer's own refusals have statuses that no
// program of the suite uses, so the script tells them apart.
TEST(RvtrecordStart, AShopsScriptTellsTheViewersRefusalFromTheEstimatorsEnd) {
    InstalledSuite suite;
    TempDir shop;
    shop.write("bad.json", "{\"slots\": 5}");
    // No keys file: the estimator shows its error screen, where X ends it.
    script(shop, "VRMAIN",
           "outcome() { case $1 in 0) echo done ;; 2) echo 'the estimate was not done' ;;\n"
           "  64|65|66|126|127) echo \"rvtrecord refused: $1\" ;; *) echo \"other: $1\" ;; esac >> outcome; }\n"
           "rvtrecord start --from bad.json DSKPLAN; outcome $?\n"
           "rvtrecord start --set soundSetting=OFF DSKPLAN; outcome $?\n"
           "rvtrecord start --set soundSetting=OFF NOSUCH; outcome $?\n"
           "rvtrecord begin DSKPLAN 2>/dev/null; outcome $?\n");
    PtySession session({shop.file("VRMAIN")}, {.directory = shop.path(), .environment = {{"PATH", suite.path()}}});
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session.screen()); })) << session.output();
    session.send("x");
    ASSERT_EQ(session.waitExit(), 0) << session.output();
    EXPECT_EQ(shop.read("outcome"),
              "rvtrecord refused: 65\nthe estimate was not done\nrvtrecord refused: 127\nrvtrecord refused: 64\n");
}

TEST(RvtrecordStart, TheTailGoesToTheProgramAndAProgramNotFoundIsReported) {
    InstalledSuite suite;
    TempDir shop;
    PtySession menu({suite.rvtrecord(), "start", "MENUCARD", "BU"}, {.directory = shop.path()});
    EXPECT_EQ(menu.waitExit(), 0) << menu.output();
    EXPECT_TRUE(shows(menu.screen(), "BACK-UP")) << menu.output();

    PtySession missing({suite.rvtrecord(), "start", "VRMAIN.EXE"}, {.directory = shop.path()});
    EXPECT_EQ(missing.waitExit(), kNotFound);
    EXPECT_NE(missing.output().find("rvtrecord: cannot start VRMAIN.EXE: file not found"), std::string::npos)
        << missing.output();
    // Found, and not to be started: not executable, or a directory.
    shop.write("LOOK.EXE", "#!/bin/sh\n");
    std::filesystem::create_directory(shop.file("VRMAIN"));
    for (const char* program : {"LOOK.EXE", "VRMAIN.EXE"}) {
        PtySession refused({suite.rvtrecord(), "start", program}, {.directory = shop.path()});
        EXPECT_EQ(refused.waitExit(), kCannotStart) << program;
        EXPECT_NE(refused.output().find(std::string("rvtrecord: cannot start ") + program), std::string::npos)
            << refused.output();
    }
}

// Without a screen in the record the started program knows nothing of what
// the terminal shows, and draws its screen whole.
TEST(RvtrecordStart, WithoutAScreenTheProgramDrawsItsScreenWhole) {
    InstalledSuite suite;
    TempDir shop;
    shop.write("KEYS.FIL", keysFile(kSampleCounts));
    script(shop, "VRMAIN", "rvtrecord --json > record.json\nprintf 'SCRIPT WAS HERE'\n"
                           "exec rvtrecord start --redraw DSKPLAN\n");
    PtySession session({suite.program("RVT")}, {.directory = shop.path(), .environment = {{"PATH", suite.path()}}});
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsClosingPrompt(session.screen()); })) << session.output();
    session.settle();
    EXPECT_FALSE(shows(session.screen(), "SCRIPT WAS HERE"));
    EXPECT_EQ(session.screen().rowText(16, 53, 76), kSampleTotals);
    session.send("\r");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_FALSE(readJson(shop, "record.json")["screen"].is_null()) << "RVT's screen was in the record";
}

// The Python of the machine, which the sample shop's module is written for.
constexpr const char kPython[] = "/usr/bin/python3";

// A shop's program in Python with the sample shop's module beside it, as
// the shop installs them.
void pythonProgram(const TempDir& shop, const std::string& name, const std::string& body) {
    std::filesystem::copy_file(std::string(RVT_EXAMPLES_DIR) + "/shop/rvtrecord.py", shop.file("rvtrecord.py"),
                               std::filesystem::copy_options::overwrite_existing);
    shop.write(name, std::string("#!") + kPython + "\nimport rvtrecord\n" + body);
    chmod(shop.file(name).c_str(), 0755);
}

// A VRMAIN in Python reads the record RVT handed over, changes members and
// starts the record viewer with it: the viewer shows the change beside what
// the chain stored, and the chain ends in the terminal's mode.
TEST(ShopPython, AVrmainInPythonChangesTheRecordAndStartsAProgramWithIt) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed (apt-get install python3)";
    InstalledSuite suite;
    TempDir shop;
    pythonProgram(shop, "VRMAIN",
                  "record = rvtrecord.received()\n"
                  "assert record['slots'][28] == '3', record['slots'][28]\n"
                  "record['slots'][66] = 'NETBIOS'\n"
                  "record['wrongKeyText'] = 'from Python \u2554\u2550\u2557'\n"
                  "rvtrecord.start('rvtrecord', record, settings={'soundSetting': 'OFF'})\n");
    PtySession session({suite.program("RVT3"), "t3"},
                       {.directory = shop.path(),
                        .environment = {{"PATH", suite.path()}, {"RVT_RECORD_OUT", shop.file("record")}}});
    ASSERT_TRUE(session.waitFor([&] { return session.screen().rowText(12, 1, 5) == "Press"; }));
    session.send("\r");
    ASSERT_TRUE(session.waitFor([&] { return showsTitlePrompt(session.screen()); }));
    session.send(" ");
    ASSERT_EQ(session.waitExit(10s), 0) << session.output();
    const std::string record = shop.read("record");
    EXPECT_NE(record.find("record received by rvtrecord\n"), std::string::npos) << record;
    for (const char* line : {"slots[28] = \"3\"\n", "slots[31] = \"S\"\n", "slots[63] = \"t3\"\n", "slots[66] = \"NETBIOS\"\n",
                             "wrongKeyText = \"from Python \\xC9\\xCD\\xBB\"\n", "soundSetting = \"OFF\"\n"}) {
        EXPECT_NE(record.find(line), std::string::npos) << line << record;
    }
    EXPECT_NE(record.find("screen: cursor"), std::string::npos) << "RVT's screen went along: " << record;
    EXPECT_NE(session.terminalMode().c_lflag & ICANON, 0u);
}

// The terminal mode written as docs/record-format.md tells an encoder in
// any language to write it, from Python's termios.tcgetattr (which gives
// speed codes, 15 for 38,400 baud), reads as the terminal's mode.
TEST(ShopPython, AModeWrittenFromPythonsTermiosIsTheTerminalsMode) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed (apt-get install python3)";
    TempDir dir;
    dir.write("encode.py",
              "import struct, sys, termios\n"
              "iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(0)\n"
              "characters = bytes(c if isinstance(c, int) else c[0] for c in cc)\n"
              "mode = struct.pack('<6IB', iflag, oflag, cflag, lflag, ispeed, ospeed, len(characters)) + characters\n"
              "open('mode', 'wb').write(mode)\n"
              "print('speed field', ospeed)\n");
    PtySession session({kPython, dir.file("encode.py")}, {.directory = dir.path()});
    ASSERT_EQ(session.waitExit(10s), 0) << session.output();
    EXPECT_NE(session.output().find("speed field 15"), std::string::npos) << "a speed code: " << session.output();
    const auto mode = decodeTerminalMode(dir.read("mode"));
    ASSERT_TRUE(mode) << "refused as damaged";
    const termios& terminal = session.initialMode();
    EXPECT_EQ(cfgetospeed(&*mode), B38400);
    EXPECT_EQ(mode->c_cflag, terminal.c_cflag);
    EXPECT_EQ(mode->c_lflag, terminal.c_lflag);
    EXPECT_EQ(std::string(mode->c_cc, mode->c_cc + NCCS), std::string(terminal.c_cc, terminal.c_cc + NCCS));
    EXPECT_EQ(encodeTerminalMode(*mode).substr(16, 8), std::string("\x00\x96\x00\x00\x00\x96\x00\x00", 8))
        << "handed on in baud";
}

// The module tells a fresh start, and raises the viewer's refusal with its
// report and status; started with the record handed on unchanged, a
// program not found ends the chain with the viewer's status for it.
TEST(ShopPython, TheModuleReportsWhatTheViewerRefuses) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed (apt-get install python3)";
    InstalledSuite suite;
    TempDir shop;
    pythonProgram(shop, "LOOK",
                  "import sys\n"
                  "try:\n"
                  "    record = rvtrecord.received()\n"
                  "    print('fresh' if record['slots'][66] == '' and record['screen'] is None else 'not fresh')\n"
                  "except rvtrecord.RecordError as e:\n"
                  "    print('refused', e.status, e.report)\n"
                  "    sys.exit(3)\n"
                  "rvtrecord.start('NOSUCH', tail=['x'])\n");
    const SessionOptions fresh = {.directory = shop.path(), .environment = {{"PATH", suite.path()}}};
    PtySession started({shop.file("LOOK")}, fresh);
    EXPECT_EQ(started.waitExit(10s), 127) << started.output();
    EXPECT_NE(started.output().find("fresh"), std::string::npos) << started.output();
    EXPECT_NE(started.output().find("rvtrecord: cannot start NOSUCH: file not found"), std::string::npos)
        << started.output();

    SessionOptions damaged = fresh;
    damaged.handOverBytes = std::string("RVTREC\x02\x00garbage", 15);
    PtySession refused({shop.file("LOOK")}, damaged);
    EXPECT_EQ(refused.waitExit(10s), 3) << refused.output();
    EXPECT_NE(refused.output().find("refused 65 rvtrecord: cannot take over the record"), std::string::npos)
        << refused.output();
}

}  // namespace
}  // namespace rvt::test
