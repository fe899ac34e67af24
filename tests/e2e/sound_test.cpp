// The error screen's tune, end to end: DSKPLAN without its keys file, with
// ALSA's default device routed into a WAV file (the file plugin over the null
// device), so that the real playing code runs where there is no sound card.
// sox reads the file back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pty_harness.h"
#include "tone_analysis.h"

namespace rvt::test {
namespace {

constexpr int kRate = 48000;
constexpr double kNoteSeconds = 60.0 / 116 / 4;
// D of octave 3, E of octave 2: A of octave 3 is 440 Hz.
const double kFirstHz = 440.0 * std::pow(2.0, -7 / 12.0);
const double kSecondHz = 440.0 * std::pow(2.0, -1 - 5 / 12.0);
constexpr std::size_t kWavHeader = 44;

bool showsErrorScreen(const PtySession& s) { return s.screen().rowText(1, 9, 22) == "ERROR DETECTED"; }

// Runs a command, returns what it wrote (standard error too).
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

bool haveSox() { return run("command -v sox").find("sox") != std::string::npos; }

// A home directory whose ALSA configuration routes the default device.
struct Home {
    TempDir dir;
    std::string wav = dir.file("tune.wav");

    // The default device writes into tune.wav and plays nothing.
    static Home intoFile() {
        Home h;
        h.dir.write(".asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + h.wav +
                                     "\"\n  format \"wav\"\n}\n");
        return h;
    }
    // The default device is a sound card that this machine does not have.
    static Home withoutDevice() {
        Home h;
        h.dir.write(".asoundrc", "pcm.!default {\n  type hw\n  card 31\n}\n");
        return h;
    }

    SessionOptions options(std::map<std::string, std::string> more = {}) const {
        SessionOptions o{.directory = dir.path(), .unset = {"XDG_CONFIG_HOME", "SSH_CONNECTION", "SSH_TTY"}};
        o.environment = std::move(more);
        o.environment["HOME"] = dir.path();
        o.environment.try_emplace("RVT_VIDEO_MODE", "2");
        return o;
    }
};

// The number of threads the process runs.
int threadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return 0;
}

// What the process's descriptors refer to.
std::string descriptorsOf(pid_t pid) {
    std::string all;
    std::error_code e;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", e)) {
        all += std::filesystem::read_symlink(fd.path(), e).string() + "\n";
    }
    return all;
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code e;
    const auto size = std::filesystem::file_size(path, e);
    return e ? 0 : size;
}

// The samples of a mono 16-bit file, decoded by sox.
std::vector<std::int16_t> decoded(const std::string& wav) {
    const std::string raw = wav + ".raw";
    run("sox '" + wav + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> samples;
    unsigned char pair[2];
    while (in.read(reinterpret_cast<char*>(pair), 2)) samples.push_back(std::int16_t(pair[0] | pair[1] << 8));
    return samples;
}

// sox's own estimate of the pitch of a stretch of the file.
double soxFrequency(const std::string& wav, double from, double seconds) {
    const std::string stat = run("sox '" + wav + "' -n trim " + std::to_string(from) + " " + std::to_string(seconds) + " stat");
    std::smatch m;
    if (!std::regex_search(stat, m, std::regex(R"(Rough\s+frequency:\s+(\d+))"))) return 0;
    return std::stod(m[1]);
}

TEST(ErrorTune, SoundsAsItsTwoNotesOnTheSoundDevice) {
    ASSERT_TRUE(haveSox()) << "sox reads the tune back (./check installs it)";
    const Home home = Home::intoFile();
    PtySession session({binary("DSKPLAN")}, home.options());
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); }));
    const std::size_t expected = static_cast<std::size_t>(std::lround(2 * kNoteSeconds * kRate));
    session.waitFor([&] { return sizeOf(home.wav) >= kWavHeader + 2 * expected; }, 10s);
    // Once the tune has sounded, the waiting program holds nothing of it.
    EXPECT_TRUE(session.waitFor([&] { return threadsOf(session.pid()) == 1; }, 10s)) << "the player's thread has ended";
    EXPECT_EQ(descriptorsOf(session.pid()).find("tune.wav"), std::string::npos) << "the device is closed";
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2);
    EXPECT_EQ(session.output().find('\a'), std::string::npos) << "the device played: no bell";
    EXPECT_EQ(session.output().find("ALSA"), std::string::npos) << "nothing of ALSA on the screen";

    EXPECT_EQ(run("soxi -r '" + home.wav + "'"), "48000\n");
    EXPECT_EQ(run("soxi -c '" + home.wav + "'"), "1\n");
    const std::vector<std::int16_t> samples = decoded(home.wav);
    EXPECT_NEAR(double(samples.size()), 2 * kNoteSeconds * kRate, kRate / 1000.0) << "two notes' length";
    const auto notes = findNotes(samples, kRate);
    ASSERT_EQ(notes.size(), 2u);
    const double wantHz[] = {kFirstHz, kSecondHz};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "note " << k + 1);
        EXPECT_NEAR(notes[k].frequencyHz, wantHz[k], 0.005 * wantHz[k]);
        EXPECT_NEAR(double(notes[k].end - notes[k].first) / kRate, kNoteSeconds, 0.001);
        // sox's rough estimate of the same stretch, clear of the fades: it
        // shows its figure cut to whole hertz.
        const double from = double(notes[k].first) / kRate + 0.006;
        const double rough = soxFrequency(home.wav, from, kNoteSeconds - 0.012);
        EXPECT_NEAR(rough, wantHz[k], 0.02 * wantHz[k]);
    }
}

struct Silent {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* soundSetting;
};

void PrintTo(const Silent& s, std::ostream* out) { *out << s.name; }

class SilentRun : public ::testing::TestWithParam<Silent> {};

TEST_P(SilentRun, WritesNoSoundAndRingsNoBell) {
    const Home home = Home::intoFile();
    SessionOptions options = home.options(GetParam().environment);
    HandOver record;
    record.state.soundSetting = GetParam().soundSetting;
    options.handOver = record;
    PtySession session({binary("DSKPLAN")}, options);
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); }));
    session.settle(500ms);  // time for a tune that should not come
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2);
    EXPECT_FALSE(std::filesystem::exists(home.wav));
    EXPECT_EQ(session.output().find('\a'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Settings, SilentRun,
                         ::testing::Values(Silent{"SoundSettingOff", {}, "OFF"},
                                           Silent{"RvtSoundOff", {{"RVT_SOUND", "off"}}, ""}));

struct Bell {
    const char* name;
    bool deviceWorks;
    std::map<std::string, std::string> environment;
};

void PrintTo(const Bell& b, std::ostream* out) { *out << b.name; }

class BellRun : public ::testing::TestWithParam<Bell> {};

TEST_P(BellRun, RingsTheBellOnceAndLeavesTheDeviceAlone) {
    const Home home = GetParam().deviceWorks ? Home::intoFile() : Home::withoutDevice();
    PtySession session({binary("DSKPLAN")}, home.options(GetParam().environment));
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); }));
    ASSERT_TRUE(session.waitFor([&] { return session.output().find('\a') != std::string::npos; }, 10s));
    session.settle();
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2);
    EXPECT_EQ(std::count(session.output().begin(), session.output().end(), '\a'), 1);
    EXPECT_FALSE(std::filesystem::exists(home.wav));
    EXPECT_EQ(session.output().find("ALSA"), std::string::npos) << "nothing of ALSA on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, BellRun,
    ::testing::Values(Bell{"NoSoundDevice", false, {}},
                      Bell{"RemoteLogin", true, {{"SSH_CONNECTION", "192.0.2.7 50123 192.0.2.1 22"}}},
                      Bell{"RemoteTerminal", true, {{"SSH_TTY", "/dev/pts/4"}}},
                      Bell{"BellSetting", true, {{"RVT_SOUND", "bell"}}}));

TEST(ErrorTune, OnTheLinuxConsoleRingsEachNoteAtItsPitchAndRestoresTheBell) {
    const Home home = Home::withoutDevice();
    PtySession session({binary("DSKPLAN")}, home.options({{"TERM", "linux"}}));
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); }));
    const std::string first = "\x1b[10;294]\x1b[11;129]\a";
    const std::string second = "\x1b[10;165]\x1b[11;129]\a";
    const std::string defaults = "\x1b[10]\x1b[11]";
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(first) != std::string::npos; }, 10s));
    const auto rang = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(second) != std::string::npos; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - rang, 100ms) << "the second note after the first has sounded";
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(defaults) != std::string::npos; }, 10s));
    const std::string& out = session.output();
    EXPECT_LT(out.find(first), out.find(second));
    EXPECT_LT(out.find(second), out.find(defaults));
    EXPECT_TRUE(showsErrorScreen(session));
    session.send("x");
    EXPECT_EQ(session.waitExit(), 2);
}

TEST(ErrorTune, TheProgramStartedFromTheErrorScreenInheritsNothingOfTheSpeaker) {
    const Home home = Home::intoFile();
    // LOOK lists the descriptors it was started with.
    home.dir.write("LOOK.EXE", "#!/bin/sh\nls -l /proc/$$/fd > '" + home.dir.file("descriptors") + "'\n");
    chmod(home.dir.file("LOOK.EXE").c_str(), 0755);
    PtySession session({binary("DSKPLAN")}, home.options());
    ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); }));
    session.send("d");
    EXPECT_EQ(session.waitExit(), 0);
    const std::string descriptors = home.dir.read("descriptors");
    ASSERT_FALSE(descriptors.empty());
    EXPECT_EQ(descriptors.find("tune.wav"), std::string::npos) << descriptors;
    EXPECT_EQ(descriptors.find("snd"), std::string::npos) << descriptors;
    EXPECT_EQ(descriptors.find("socket"), std::string::npos) << descriptors;
}

// Whether some process runs with the text in its command line.
bool someProcessRuns(const std::string& text) {
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", e)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(ErrorTune, ASoundSystemThatHangsLeavesNothingToTheNextProgram) {
    // A device that never takes the samples: the player's thread hangs and
    // is let go, with the sound system's descriptors and processes open.
    // The command's marker names this test's process, so that the same test
    // run at once elsewhere on the machine (another build's) is not taken
    // for it: sleep reads it as some 31 seconds.
    const std::string marker = "31.4159" + std::to_string(getpid());
    struct Case {
        const char* what;
        std::string file;  // where the file plugin writes
    };
    for (const Case& c : {Case{"a FIFO nobody reads", "fifo"}, Case{"a command that never reads", "|sleep " + marker}}) {
        Home home;
        if (c.file == "fifo") {
            ASSERT_EQ(mkfifo(home.dir.file("fifo").c_str(), 0600), 0);
        }
        const std::string file = c.file == "fifo" ? home.dir.file("fifo") : c.file;
        home.dir.write(".asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + file +
                                        "\"\n  format \"raw\"\n}\n");
        // LOOK lists what it was started with, and runs a while.
        home.dir.write("LOOK.EXE", "#!/bin/sh\nls -l /proc/$$/fd > descriptors.part\nmv descriptors.part descriptors\n"
                                   "sleep 1\n");
        chmod(home.dir.file("LOOK.EXE").c_str(), 0755);
        PtySession session({binary("DSKPLAN")}, home.options());
        ASSERT_TRUE(session.waitFor([&] { return showsErrorScreen(session); })) << c.what;
        session.settle(300ms);  // the tune has begun
        session.send("d");
        ASSERT_TRUE(session.waitFor([&] { return std::filesystem::exists(home.dir.file("descriptors")); })) << c.what;
        // Only the terminal, the record and the script itself.
        std::istringstream listing(home.dir.read("descriptors"));
        for (std::string line; std::getline(listing, line);) {
            const auto arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const std::string target = line.substr(arrow + 4);
            const bool expected = target.rfind("/dev/pts/", 0) == 0 || target.find("memfd:rvt-record") == 0 ||
                                  target.find("/memfd:rvt-record") == 0 || target == home.dir.file("LOOK.EXE") ||
                                  target == home.dir.file("descriptors.part");  // the listing itself
            EXPECT_TRUE(expected) << c.what << ": " << line;
        }
        EXPECT_FALSE(someProcessRuns(marker)) << c.what << ": the sound system's command runs on under LOOK";
        EXPECT_EQ(session.waitExit(), 0) << c.what;
        EXPECT_FALSE(someProcessRuns(marker)) << c.what;
    }
}

TEST(ErrorTune, ABadSoundSettingIsRefusedAtStart) {
    const Home home = Home::intoFile();
    PtySession session({binary("DSKPLAN")}, home.options({{"RVT_SOUND", "quiet"}}));
    EXPECT_EQ(session.waitExit(), 1);
    EXPECT_NE(session.output().find("RVT_SOUND must be auto, bell or off"), std::string::npos) << session.output();
}

}  // namespace
}  // namespace rvt::test
