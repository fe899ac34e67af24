// Measures the suite against the usual ways and its own limits: the bytes
// written for each finished screen on seven terminals beside ncurses and the
// exact floor (bench/floor.h, each floor decoded back as a check), start to
// exit on a fresh pseudo-terminal pair by pair against /bin/true and a
// setupterm program for each build named, peak memory, the whole road of a
// terminal's chain, the time to the error screen with and without its tune,
// the CPU a waiting program uses, a flood of ignored keys, how soon ESC ends
// the title screen after idle, and what the record viewer costs a shop's
// program: the exec that `rvtrecord start` adds to a chain, and a full
// record to JSON and back. Prints tables with each figure next to its
// target. A benchmark, not a test: run it by bench/run (with --bytes, the
// bytes alone; --start-up, the start-up times alone). Fails when on some
// terminal a screen costs no fewer bytes than ncurses's painting of it.

#include <fcntl.h>
#include <signal.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "text/cp437.h"
#include "floor.h"
#include "pc_colours.h"
#include "pty_harness.h"
#include "sequence_audit.h"
#include "rvtrecord/record_json.h"

extern char** environ;

namespace {

using namespace rvt::test;
using Clock = std::chrono::steady_clock;

std::string g_bench;  // directory of the bench programs

struct ScreenCase {
    const char* name;
    std::vector<std::string> argv;
    bool keysFile;
    int row;
    const char* text;  // the state is reached when this row starts with it
};

std::string sampleKeysFile() {
    const int counts[10] = {4812, 15230, 412, 212, 64, 1337, 3904, 1215, 0, 0};
    std::string file;
    for (int c : counts) {
        std::string field = std::to_string(c);
        field.insert(0, 10 - field.size(), ' ');
        file += field + std::string(70, ' ');
    }
    return file;
}

const std::vector<ScreenCase> kScreens = {
    {"warning screen (RVT3)", {"RVT3"}, false, 12, "Press [ENTER] when"},
    {"title screen (RVT)", {"RVT"}, false, 25, "Press [ENTER] to continue or"},
    {"systems menu (MENUCARD)", {"MENUCARD"}, false, 0, nullptr},
    {"back-up menu (MENUCARD BU)", {"MENUCARD", "BU"}, false, 0, nullptr},
    {"estimate (DSKPLAN)", {"DSKPLAN"}, true, 24, "Press [ENTER] to continue with"},
    {"error screen (DSKPLAN)", {"DSKPLAN"}, false, 12, "Press [ENTER] to reset"},
};

struct Painted {
    std::string output;  // the bytes up to the finished screen
    std::size_t bytes = 0;
    int cursorRow = 1, cursorColumn = 1;
    bool cursorVisible = true;
    bool ended = false;
    std::vector<ShownCell> shown;                 // as the emulator shows them
    std::vector<std::pair<char32_t, int>> cells;  // glyph, PC attribute
};

// The PC colour a terminal colour shows: the table swaps blue with red and
// cyan with brown, so it is its own inverse.
int pcOfAnsi(int index) { return rvt::terminalColourOfPc(index); }

// The terminals the bytes are counted on, each by its terminfo name.
const std::vector<std::string> kTerms = {"xterm-256color", "tmux-256color", "screen-256color", "screen",
                                         "linux",          "vt100",         "xterm"};

// The screen a program drew on a terminal of this TERM: its bytes up to the
// finished screen, and the cells as the emulator shows them. The display
// kind follows the terminal, as it does for a user.
Painted runProgram(const ScreenCase& c, const std::string& term) {
    TempDir dir;
    if (c.keysFile) dir.write("KEYS.FIL", sampleKeysFile());
    std::vector<std::string> argv = c.argv;
    argv[0] = binary(argv[0]);
    // The screen's bytes alone: the error tune's bell (on the Linux console
    // a few bytes for each note) is no part of the screen.
    PtySession session(argv, {.directory = dir.path(), .environment = {{"TERM", term}, {"RVT_SOUND", "off"}}});
    if (c.text) {
        session.waitFor([&] { return session.screen().rowText(c.row).rfind(c.text, 0) == 0; });
        session.settle(300ms);
    } else {
        session.waitExit();
    }
    Painted p;
    p.output = session.output();
    p.bytes = p.output.size();
    p.cursorRow = session.screen().cursorRow();
    p.cursorColumn = session.screen().cursorColumn();
    p.cursorVisible = session.screen().cursorVisible();
    p.ended = c.text == nullptr;
    for (int r = 1; r <= 25; ++r) {
        for (int col = 1; col <= 80; ++col) {
            const ShownCell cell = session.screen().cell(r, col);
            p.shown.push_back(cell);
            const ShownCell seen = asSeen(cell);
            const int fg = seen.foreground.isDefault ? 7 : pcOfAnsi(seen.foreground.index);
            const int bg = seen.background.isDefault ? 0 : pcOfAnsi(seen.background.index) & 7;
            p.cells.push_back({cell.glyph, fg + 16 * bg + (cell.blink ? 128 : 0)});
        }
    }
    return p;
}

// The bytes ncurses writes to paint the same cells on the same terminal.
std::size_t ncursesBytes(const Painted& p, const std::string& term) {
    TempDir dir;
    std::string cells;
    const auto number = [](const Colour& c) { return c.isDefault || !c.indexed ? -1 : c.index; };
    // A blank shows only its background: ncurses gets it in the rendition of
    // the cell before it where that has the same background, so that it
    // needs no change of rendition that nobody would see.
    std::optional<ShownCell> before;
    for (ShownCell c : p.shown) {
        const bool plainBlank = c.glyph == U' ' && !c.reverse && !c.underline;
        if (plainBlank && before && before->background == c.background && !before->reverse && !before->underline) {
            c.foreground = before->foreground;
            c.bold = before->bold;
            c.blink = before->blink;
        }
        before = c;
        const unsigned flags = (c.bold ? 1u : 0u) | (c.underline ? 2u : 0u) | (c.blink ? 4u : 0u) | (c.reverse ? 8u : 0u);
        cells += std::to_string(c.glyph) + " " + std::to_string(number(c.foreground)) + " " +
                 std::to_string(number(c.background)) + " " + std::to_string(flags) + "\n";
    }
    dir.write("cells", cells);
    PtySession session({g_bench + "/ncurses_paint", dir.file("cells")}, {.environment = {{"TERM", term}}});
    session.waitExit(10s);
    return session.output().size();
}

// A colour as the floor takes it: the terminal's colour number, -1 its own
// colour; nothing for a 24-bit one.
std::optional<int> floorColour(const Colour& c) {
    if (c.isDefault) return -1;
    if (!c.indexed) return std::nullopt;
    return c.index;
}

// The exact floor of a painted screen on the terminal (bench/floor.h), and
// whether its stream, decoded, shows that screen: every glyph, a blank's
// background (all of its rendition where reversed or underlined), every
// other cell's rendition, and the cursor.
struct FloorResult {
    std::size_t bytes = 0;
    bool decodesToTheScreen = false;
};

std::optional<FloorResult> floorOf(const Painted& p, const std::string& term) {
    rvt::bench::FloorScreen screen;
    for (const ShownCell& c : p.shown) {
        const auto fg = floorColour(c.foreground);
        const auto bg = floorColour(c.background);
        if (!fg || !bg) return std::nullopt;
        screen.cells.push_back({c.glyph, {*fg, *bg, c.bold, c.blink, c.reverse, c.underline}});
    }
    screen.cursorRow = p.cursorRow;
    screen.cursorColumn = p.cursorColumn;
    screen.cursorVisible = p.cursorVisible;
    screen.ended = p.ended;
    const auto floor = rvt::bench::exactFloor(screen, term);
    if (!floor) return std::nullopt;
    VtermScreen decoded(25, 80);
    decoded.feed(floor->stream);
    bool same = decoded.cursorRow() == p.cursorRow && decoded.cursorColumn() == p.cursorColumn &&
                decoded.cursorVisible() == p.cursorVisible;
    for (int r = 1; r <= 25 && same; ++r) {
        for (int col = 1; col <= 80 && same; ++col) {
            const ShownCell want = p.shown[static_cast<std::size_t>((r - 1) * 80 + col - 1)];
            const ShownCell got = decoded.cell(r, col);
            const bool plainBlank = want.glyph == U' ' && !want.reverse && !want.underline;
            same = got.glyph == want.glyph &&
                   (plainBlank ? got.background == want.background && !got.reverse && !got.underline
                               : got.foreground == want.foreground && got.background == want.background &&
                                     got.bold == want.bold && got.blink == want.blink && got.reverse == want.reverse &&
                                     got.underline == want.underline);
        }
    }
    return FloorResult{floor->stream.size(), same};
}

// A program started on a pty of 80 x 25, with the bench's environment.
struct PtyProgram {
    int master = -1;
    int slave = -1;
    pid_t pid = -1;
    Clock::time_point started;
};

// Starts `argv` on a new pty, its input from `input` (the pty itself when
// -1), in `directory` when one is named.
PtyProgram startOnPty(const std::vector<std::string>& argv, int input, const std::string& directory,
                      const std::vector<std::string>& extraEnvironment) {
    PtyProgram p;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    openpty(&p.master, &p.slave, nullptr, nullptr, &size);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input < 0 ? p.slave : input, 0);
    posix_spawn_file_actions_adddup2(&actions, p.slave, 1);
    posix_spawn_file_actions_adddup2(&actions, p.slave, 2);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = {"TERM=xterm-256color", "RVT_VIDEO_MODE=2", "PATH=/usr/bin:/bin"};
    envText.insert(envText.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    p.started = Clock::now();
    posix_spawn(&p.pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

struct Run {
    double seconds = 0;
};

// Runs a program to its end with its output drained from a pty of 80 x 25:
// the time from its start to its exit, and its peak resident set.
Run measuredRun(const std::vector<std::string>& argv, const std::string& input, const std::string& directory,
                const std::vector<std::string>& extraEnvironment = {}) {
    int keys[2] = {-1, -1};
    if (!input.empty() && pipe(keys) != 0) return {};
    const PtyProgram p = startOnPty(argv, keys[0], directory, extraEnvironment);
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!done) {
            if (read(p.master, buffer, sizeof buffer) <= 0) break;
        }
    });
    if (!input.empty()) {
        close(keys[0]);
        [[maybe_unused]] ssize_t n = write(keys[1], input.data(), input.size());
        close(keys[1]);
    }
    int status = 0;
    rusage usage{};
    wait4(p.pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
    done = true;
    close(p.slave);
    close(p.master);
    drain.join();
    return {seconds};
}

double timeRun(const std::vector<std::string>& argv, const std::string& input, const std::string& directory,
               const std::vector<std::string>& extraEnvironment = {}) {
    return measuredRun(argv, input, directory, extraEnvironment).seconds;
}

// The peak resident set of a program's run, in kilobytes, through
// bench/peak_rss (the median of five runs).
long peakKilobytes(const std::vector<std::string>& argv, const std::string& input, const std::string& directory,
                   const std::vector<std::string>& extraEnvironment = {}) {
    TempDir dir;
    std::vector<std::string> wrapped = {g_bench + "/peak_rss", dir.file("peak")};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    std::vector<long> peaks;
    for (int i = 0; i < 5; ++i) {
        measuredRun(wrapped, input, directory, extraEnvironment);
        peaks.push_back(std::atol(dir.read("peak").c_str()));
    }
    std::sort(peaks.begin(), peaks.end());
    return peaks[peaks.size() / 2];
}

// Starts a program on a pty of 80 x 25 and reads its output until `marker`
// appears; returns the seconds that took, and ends the program.
double timeToText(const std::vector<std::string>& argv, const std::string& directory,
                  const std::vector<std::string>& extraEnvironment, const std::string& marker) {
    const PtyProgram p = startOnPty(argv, -1, directory, extraEnvironment);
    std::string output;
    char buffer[4096];
    while (output.find(marker) == std::string::npos) {
        const ssize_t n = read(p.master, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
    kill(p.pid, SIGTERM);
    std::thread drain([&] {
        while (read(p.master, buffer, sizeof buffer) > 0) {
        }
    });
    int status = 0;
    waitpid(p.pid, &status, 0);
    close(p.slave);
    close(p.master);
    drain.join();
    return seconds;
}

// A home directory whose ALSA configuration makes the default device write
// into a file (the file plugin over the null device), or names a sound card
// that is not there.
void writeAlsaHome(const TempDir& home, bool withDevice) {
    home.write(".asoundrc", withDevice ? "pcm.!default { type file slave.pcm \"null\" file \"" +
                                             home.file("tune.wav") + "\" format \"wav\" }\n"
                                       : std::string("pcm.!default { type hw card 31 }\n"));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double medianOf(int runs, const std::function<double()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(once());
    return median(times);
}

long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 1; i <= 13; ++i) stat >> field;
    long user = 0, system = 0;
    stat >> user >> system;
    return user + system;
}

struct FloodRun {
    double cpuSeconds;
    std::size_t outputBytes;
};

// DSKPLAN in the shop with the keys read from a file and its output into
// another: the CPU it used and the bytes it wrote.
FloodRun floodRun(const TempDir& shop, const std::string& keys) {
    shop.write("keys", keys);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(shop.path().c_str()) != 0) _exit(126);
        dup2(open("keys", O_RDONLY), 0);
        dup2(open("output", O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        const std::string program = binary("DSKPLAN");
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {cpu, shop.read("output").size()};
}

// From ESC to the end of RVT, on a pseudo-terminal, after the title screen
// stood idle for a while.
double escapeAfterIdle(std::chrono::milliseconds idle) {
    TempDir dir;
    PtySession session({binary("RVT")}, {.directory = dir.path()});
    session.waitFor([&] { return session.screen().rowText(25, 1, 5) == "Press"; });
    std::this_thread::sleep_for(idle);
    const auto sent = Clock::now();
    session.send("\x1b");
    session.waitExit(5s);
    return std::chrono::duration<double>(Clock::now() - sent).count();
}

// One build of the suite: its programs and the setupterm program linked
// like them.
struct Build {
    std::string name;
    std::string directory;
    std::string program(const std::string& name) const { return directory + "/" + name; }
};

// What a round runs, in turn: the programs beside /bin/true (three of it
// for the chain) and the setupterm program of the same build. The guard
// is a bound against regressions, not a target: a start a person cannot
// tell from /bin/true's.
struct StartCase {
    const char* name;
    double trueGuard;  // at most this many times /bin/true; 0: none
    // Whether it is set against the setupterm program: a program that
    // paints the menu, as that program reads the same entry.
    enum class AgainstSetupterm { Shown, NotShown } againstSetupterm;
};
using enum StartCase::AgainstSetupterm;
// MENUCARD and the chain stay within twice /bin/true's start.
constexpr double kStartGuard = 2.0;
constexpr double kNoGuard = 0;

// The peak resident set of ncurses painting the menu, the mark for every
// program's own.
long ncursesPeakKilobytes(const Painted& menu) {
    TempDir dir;
    std::string cells;
    const auto number = [](const Colour& c) { return c.isDefault || !c.indexed ? -1 : c.index; };
    for (const ShownCell& c : menu.shown) {
        cells += std::to_string(c.glyph) + " " + std::to_string(number(c.foreground)) + " " +
                 std::to_string(number(c.background)) + " 0\n";
    }
    dir.write("cells", cells);
    return peakKilobytes({g_bench + "/ncurses_paint", dir.file("cells")}, "", "");
}

// Start to exit on a fresh pseudo-terminal for each run, the cases of a
// round in turn, each program's time set against the /bin/true and the
// setupterm program of the same round: the medians of those ratios.
void startToExit(const std::vector<Build>& builds, int rounds, const Painted& menu) {
    const long ncursesPeak = ncursesPeakKilobytes(menu);
    std::printf("\n## Start to exit, on a fresh pseudo-terminal each run (%d rounds, the cases of a round in turn)\n\n",
                rounds);
    std::printf("Each ratio is the median over the rounds of the program's time over the time of `/bin/true` (three "
                "runs of it for the chain) and of the setupterm program of the same build in the same round. Peak "
                "RSS: the median of five runs of each through `bench/peak_rss`, beside ncurses painting the menu (%.2f MB); for the chain the largest of its three programs.\n\n",
                static_cast<double>(ncursesPeak) / 1024.0);
    std::printf("| program | build | median | ratio to /bin/true | guard | ratio to setupterm program | "
                "peak RSS | guard |\n|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Build& build : builds) {
        TempDir shop;
        shop.write("KEYS.FIL", sampleKeysFile());
        shop.link(build.program("rvtrecord"), "VRMAIN.EXE");
        const std::string recordOut = "RVT_RECORD_OUT=" + shop.file("record");
        struct Row {
            StartCase c;
            std::vector<std::string> argv;
            std::string keys;
            std::string directory;
            std::vector<std::string> environment;
            std::vector<double> toTrue, toSetupterm, times;
            Run run() const { return measuredRun(argv, keys, directory, environment); }
        };
        std::vector<Row> rows = {
            {{"MENUCARD", kStartGuard, Shown}, {build.program("MENUCARD")}, "", "", {}, {}, {}, {}},
            {{"MENUCARD BU", kStartGuard, Shown}, {build.program("MENUCARD"), "BU"}, "", "", {}, {}, {}, {}},
            {{"DSKPLAN to its estimate, ENTER piped", kNoGuard, NotShown}, {build.program("DSKPLAN")}, "\r", shop.path(), {}, {},
             {}, {}},
            {{"RVT3, RVT, stand-in VRMAIN writing the record, keys piped", kStartGuard, NotShown},
             {build.program("RVT3")}, "\r\r", shop.path(), {recordOut}, {}, {}, {}},
        };
        // The least program that paints the menu writes the bytes MENUCARD
        // wrote for it.
        shop.write("menu", menu.output);
        std::vector<double> setuptermToTrue, leastToTrue;
        for (int round = 0; round < rounds; ++round) {
            const double trueTime = measuredRun({"/bin/true"}, "", "").seconds;
            const double setupterm = measuredRun({build.program("setupterm_start")}, "", "").seconds;
            leastToTrue.push_back(measuredRun({build.program("least_screen"), shop.file("menu")}, "", "").seconds /
                                  trueTime);
            const double threeTrue = trueTime + measuredRun({"/bin/true"}, "", "").seconds +
                                     measuredRun({"/bin/true"}, "", "").seconds;
            setuptermToTrue.push_back(setupterm / trueTime);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                Row& row = rows[i];
                const Run r = row.run();
                const bool chain = i == rows.size() - 1;
                row.times.push_back(r.seconds);
                row.toTrue.push_back(r.seconds / (chain ? threeTrue : trueTime));
                row.toSetupterm.push_back(r.seconds / setupterm);
            }
        }
        std::printf("| setupterm program | %s | | %.2f | | | | |\n", build.name.c_str(), median(setuptermToTrue));
        std::printf("| least program painting the menu | %s | | %.2f | | | | |\n", build.name.c_str(),
                    median(leastToTrue));
        for (const Row& row : rows) {
            const double toTrue = median(row.toTrue);
            std::printf("| %s | %s | %.2f ms | %.2f |", row.c.name, build.name.c_str(), median(row.times) * 1e3, toTrue);
            if (row.c.trueGuard > 0) {
                std::printf(" <= %.2f%s |", row.c.trueGuard, toTrue <= row.c.trueGuard ? "" : " (over)");
            } else {
                std::printf(" |");
            }
            if (row.c.againstSetupterm == Shown) {
                std::printf(" %.2f |", median(row.toSetupterm));
            } else {
                std::printf(" |");
            }
            const long peak = peakKilobytes(row.argv, row.keys, row.directory, row.environment);
            std::printf(" %.2f MB | < %.2f MB%s |\n", static_cast<double>(peak) / 1024.0,
                        static_cast<double>(ncursesPeak) / 1024.0, peak < ncursesPeak ? "" : " (missed)");
        }
    }
}

}  // namespace

// A record as full as a chain makes it: every slot and text member filled
// with glyphs, the colour and calendar tables, a screen of box characters
// in many attributes, some unread keys.
rvt::HandOver fullRecord() {
    rvt::HandOver record;
    rvt::SharedState& s = record.state;
    std::string line;
    for (int i = 0; i < 80; ++i) line.push_back(static_cast<char>(0xB0 + i % 48));
    rvt::forEachMember(s, [&](const char*, auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<T, rvt::Text>) {
            member = line;
        } else if constexpr (std::is_arithmetic_v<T>) {
            member = static_cast<T>(4000.25);
        } else {
            for (std::size_t i = 0; i < member.size(); ++i) {
                using Entry = std::decay_t<decltype(member[i])>;
                if constexpr (std::is_same_v<Entry, rvt::Text>) member[i] = line;
                else member[i] = static_cast<Entry>(static_cast<double>(i) / 3.0 + 0.1);
            }
        }
    });
    rvt::ConsoleState screen;
    for (std::size_t i = 0; i < screen.cells.size(); i += 2) {
        screen.cells[i] = static_cast<std::uint8_t>(0xC0 + i % 32);
        screen.cells[i + 1] = static_cast<std::uint8_t>(i % 256);
    }
    screen.owned.set();
    record.console = screen;
    record.unreadKeys = "\r\x1b[A q";
    return record;
}

// What the record viewer costs a shop's program: the one exec that
// `rvtrecord start` adds in front of a program of the suite, and a full
// record to JSON and back.
void recordViewerRows(int runs, const TempDir& shop) {
    std::printf("\n## The record viewer (median of %d runs)\n\n", runs);
    std::printf("| run | median |\n|---|---:|\n");
    const double alone = medianOf(runs, [&] { return timeRun({binary("DSKPLAN")}, "\r", shop.path()); });
    const double started = medianOf(runs, [&] {
        return timeRun({binary("rvtrecord"), "start", "DSKPLAN"}, "\r", shop.path());
    });
    const double withSettings = medianOf(runs, [&] {
        return timeRun({binary("rvtrecord"), "start", "--set", "slots[66]=NETBIOS", "--set", "soundSetting=OFF",
                        "--set", "programDirectory=/srv/store/", "DSKPLAN"},
                       "\r", shop.path());
    });
    const double ownStart = medianOf(runs, [] { return timeRun({binary("rvtrecord"), "--version"}, "", ""); });
    const double oneTrue = medianOf(runs, [] { return timeRun({"/bin/true"}, "", ""); });
    std::printf("| DSKPLAN, ENTER piped | %.2f ms |\n", alone * 1e3);
    std::printf("| rvtrecord start DSKPLAN, ENTER piped | %.2f ms |\n", started * 1e3);
    std::printf("| rvtrecord start with three --set, DSKPLAN, ENTER piped | %.2f ms |\n", withSettings * 1e3);
    std::printf("| what rvtrecord start adds | %.2f ms |\n", (started - alone) * 1e3);
    std::printf("| rvtrecord --version: the record viewer's own start and end | %.2f ms (/bin/true: %.2f ms) |\n",
                ownStart * 1e3, oneTrue * 1e3);

    // The record the estimator hands to LOOK, as the tests keep it, and one
    // with every text at 80 glyphs.
    std::ifstream kept(std::string(RVT_FIXTURE_DIR) + "/record-version-1.bin", std::ios::binary);
    const std::string keptBytes{std::istreambuf_iterator<char>(kept), {}};
    const struct {
        const char* name;
        rvt::HandOver record;
    } records[] = {{"the estimator's record for LOOK", rvt::decodeRecord(keptBytes)},
                   {"a record with every text and slot at 80 glyphs", fullRecord()}};
    constexpr int kConversions = 1001;
    for (const auto& measured : records) {
        const rvt::HandOver& record = measured.record;
        const double roundTrip = medianOf(kConversions, [&] {
            const auto start = Clock::now();
            const rvt::HandOver back = rvt::recordFromJson(rvt::recordToJson(record), "bench");
            return std::chrono::duration<double>(Clock::now() - start).count();
        });
        std::printf("| %s (%zu bytes, %zu of JSON) to JSON and back, median of %d | %.3f ms |\n", measured.name,
                    rvt::encodeRecord(record).size(), rvt::recordToJson(record).size(), kConversions,
                    roundTrip * 1e3);
    }
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A program may end before it takes the keys piped in.
    signal(SIGPIPE, SIG_IGN);
    // rvtbench BIN [--bytes | --start-up] [--rounds N] [--build NAME=BIN]...:
    // the programs of BIN (the bench's own), and for the start-up times
    // each named build (by default BIN, as "this build").
    g_bench = argc > 1 ? argv[1] : ".";
    if (char* absolute = realpath(g_bench.c_str(), nullptr)) {
        g_bench = absolute;
        std::free(absolute);
    }
    bool bytesOnly = false, startUpOnly = false;
    int rounds = 101;
    std::vector<Build> builds;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bytes") {
            bytesOnly = true;
        } else if (arg == "--start-up") {
            startUpOnly = true;
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--build" && i + 1 < argc && std::strchr(argv[i + 1], '=')) {
            const std::string named = argv[++i];
            builds.push_back({named.substr(0, named.find('=')), named.substr(named.find('=') + 1)});
        } else {
            std::fprintf(stderr, "usage: rvtbench BIN [--bytes | --start-up] [--rounds N] [--build NAME=BIN]...\n");
            return 2;
        }
    }
    if (builds.empty()) builds.push_back({"this build", g_bench});
    // The programs start in the shop's directory: their paths are absolute.
    for (Build& build : builds) {
        if (char* absolute = realpath(build.directory.c_str(), nullptr)) {
            build.directory = absolute;
            std::free(absolute);
        }
    }
    const int runs = 51;
    const Painted paintedMenu = runProgram(kScreens[2], kTerms.front());
    if (startUpOnly) {
        startToExit(builds, rounds, paintedMenu);
        return 0;
    }

    // The bytes: target at most 1.05 times the exact floor, and fewer than
    // ncurses, on every screen and terminal.
    constexpr double kBytesTarget = 1.05;
    std::printf("## Bytes for each first screen, by terminal: this suite, ncurses and the exact floor\n\n");
    std::printf("| screen | TERM | this suite | ncurses | floor | suite / floor (target <= %.2f) | suite / ncurses "
                "(target < 1) | floor decoded |\n|---|---|---:|---:|---:|---:|---:|---|\n",
                kBytesTarget);
    bool fewer = true;
    bool nearTheFloor = true;
    for (const auto& c : kScreens) {
        for (const auto& term : kTerms) {
            const Painted p = runProgram(c, term);
            const std::size_t theirs = ncursesBytes(p, term);
            fewer = fewer && p.bytes < theirs;
            const auto floor = floorOf(p, term);
            if (!floor) {
                std::printf("| %s | %s | %zu | %zu | - | - | %.2f | - |\n", c.name, term.c_str(), p.bytes, theirs,
                            static_cast<double>(p.bytes) / static_cast<double>(theirs));
                continue;
            }
            const double toFloor = static_cast<double>(p.bytes) / static_cast<double>(floor->bytes);
            nearTheFloor = nearTheFloor && toFloor <= kBytesTarget && floor->decodesToTheScreen;
            std::printf("| %s | %s | %zu | %zu | %zu | %.3f | %.2f | %s |\n", c.name, term.c_str(), p.bytes, theirs,
                        floor->bytes, toFloor, static_cast<double>(p.bytes) / static_cast<double>(theirs),
                        floor->decodesToTheScreen ? "same screen" : "DIFFERS");
        }
    }
    if (!nearTheFloor) std::printf("\nOn some terminal a screen costs more than %.2f times its floor.\n", kBytesTarget);

    if (bytesOnly) return fewer ? 0 : 1;

    startToExit(builds, rounds, paintedMenu);
    TempDir shop;
    shop.write("KEYS.FIL", sampleKeysFile());
    recordViewerRows(runs, shop);

    std::printf("\n## Error screen drawn, from the start (median of %d runs)\n\n", runs);
    std::printf("| the tune | median |\n|---|---:|\n");
    TempDir noKeys;
    TempDir deviceHome;
    writeAlsaHome(deviceHome, true);
    TempDir noDeviceHome;
    writeAlsaHome(noDeviceHome, false);
    const std::string errorScreenDrawn = "Press [ENTER] to reset";
    const struct {
        const char* name;
        std::vector<std::string> environment;
    } kTunes[] = {
        {"none (RVT_SOUND=off)", {"RVT_SOUND=off"}},
        {"on the sound device", {"HOME=" + deviceHome.path()}},
        {"on the bell, no sound device", {"HOME=" + noDeviceHome.path()}},
    };
    for (const auto& t : kTunes) {
        const double drawn = medianOf(runs, [&] {
            return timeToText({binary("DSKPLAN")}, noKeys.path(), t.environment, errorScreenDrawn);
        });
        std::printf("| %s | %.2f ms |\n", t.name, drawn * 1e3);
    }

    std::printf("\n## CPU used while waiting five seconds\n\n| state | CPU time | target |\n|---|---:|---:|\n");
    const long hertz = sysconf(_SC_CLK_TCK);
    for (const auto& c : kScreens) {
        if (!c.text) continue;
        TempDir dir;
        if (c.keysFile) dir.write("KEYS.FIL", sampleKeysFile());
        std::vector<std::string> args = c.argv;
        args[0] = binary(args[0]);
        PtySession session(args, {.directory = dir.path()});
        session.waitFor([&] { return session.screen().rowText(c.row).rfind(c.text, 0) == 0; });
        session.settle(200ms);
        const long before = cpuTicks(session.pid());
        std::this_thread::sleep_for(5s);
        const long used = cpuTicks(session.pid()) - before;
        std::printf("| %s | %ld ms | 0 ms%s |\n", c.name, used * 1000 / hertz, used == 0 ? "" : " (missed)");
    }
    {
        // The tune has sounded on the device by the time the wait starts.
        PtySession session({binary("DSKPLAN")}, {.directory = noKeys.path(),
                                                .environment = {{"HOME", deviceHome.path()}},
                                                .unset = {"XDG_CONFIG_HOME", "SSH_CONNECTION", "SSH_TTY"}});
        session.waitFor([&] { return session.screen().rowText(12).rfind("Press [ENTER] to reset", 0) == 0; });
        session.settle(1s);
        const long before = cpuTicks(session.pid());
        std::this_thread::sleep_for(5s);
        const long used = cpuTicks(session.pid()) - before;
        std::printf("| error screen (DSKPLAN), after the tune on the sound device | %ld ms | 0 ms%s |\n", used * 1000 / hertz,
                    used == 0 ? "" : " (missed)");
    }

    std::printf("\n## Key flood: 100,000 ignored keys, then ENTER (DSKPLAN, keys from a file, median of 5 runs)\n\n");
    std::printf("| keys | CPU time | target | output bytes |\n|---|---:|---:|---:|\n");
    std::vector<double> alone, flooded;
    std::size_t aloneBytes = 0, floodedBytes = 0;
    for (int i = 0; i < 5; ++i) {
        const FloodRun a = floodRun(shop, "\r");
        const FloodRun f = floodRun(shop, std::string(100000, 'a') + "\r");
        alone.push_back(a.cpuSeconds);
        flooded.push_back(f.cpuSeconds);
        aloneBytes = a.outputBytes;
        floodedBytes = f.outputBytes;
    }
    constexpr double kFloodTarget = 0.1;  // seconds of CPU for the flood
    std::printf("| ENTER alone | %.1f ms | | %zu |\n", median(alone) * 1e3, aloneBytes);
    std::printf("| 100,000 ignored keys, then ENTER | %.1f ms | < %.0f ms%s | %zu |\n", median(flooded) * 1e3,
                kFloodTarget * 1e3, median(flooded) < kFloodTarget ? "" : " (missed)", floodedBytes);

    std::printf("\n## ESC on the title screen (RVT): from the key to the end\n\n| idle before | time |\n|---|---:|\n");
    for (const auto idle : {0ms, 2000ms, 6000ms}) {
        std::printf("| %.0f s | %.0f ms |\n", std::chrono::duration<double>(idle).count(), escapeAfterIdle(idle) * 1e3);
    }

    if (!fewer) std::printf("\nOn some terminal a screen costs no fewer bytes than ncurses's painting of it.\n");
    return fewer ? 0 : 1;
}
