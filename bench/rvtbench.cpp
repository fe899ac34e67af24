// Measures the suite against the usual ways: bytes written for each finished
// screen beside ncurses and a floor, start-to-exit times beside /bin/true,
// the whole road of a terminal's chain, the time to the error screen with and
// without its tune, the CPU a waiting program uses, a flood of ignored keys,
// how soon ESC ends the title screen after idle, and what the record viewer
// costs a shop's program: the exec that `rvtrecord start` adds to a chain,
// and a full record to JSON and back.
// Prints a table. A benchmark, not a test: run it by bench/run (with
// --bytes, the bytes alone). Fails when on some terminal a screen costs no
// fewer bytes than ncurses's painting of it.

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
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <type_traits>
#include <vector>

#include "console/cp437.h"
#include "console/pc_colours.h"
#include "pty_harness.h"
#include "tools/rvtrecord/record_json.h"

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
    std::size_t bytes = 0;
    std::vector<ShownCell> shown;                 // as the emulator shows them
    std::vector<std::pair<char32_t, int>> cells;  // glyph, PC attribute
};

// The PC colour a terminal colour shows: the table swaps blue with red and
// cyan with brown, so it is its own inverse.
int pcOfAnsi(int index) { return rvt::terminalColourOfPc(index); }

// The terminals the bytes are counted on, each by its terminfo name.
const std::vector<std::string> kTerms = {"xterm-256color", "tmux-256color", "screen-256color", "linux", "vt100"};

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
    p.bytes = session.output().size();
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
    for (const ShownCell& c : p.shown) {
        const unsigned flags = (c.bold ? 1u : 0u) | (c.underline ? 2u : 0u) | (c.blink ? 4u : 0u) | (c.reverse ? 8u : 0u);
        cells += std::to_string(c.glyph) + " " + std::to_string(number(c.foreground)) + " " +
                 std::to_string(number(c.background)) + " " + std::to_string(flags) + "\n";
    }
    dir.write("cells", cells);
    PtySession session({g_bench + "/ncurses_paint", dir.file("cells")}, {.environment = {{"TERM", term}}});
    session.waitExit(10s);
    return session.output().size();
}

// The least any renderer must send from a screen of unknown content: one
// erase of the whole screen in the most common blank attribute (4 bytes of
// SGR and "ESC [ 2 J"), then the glyphs of the cells that differ from that
// blank, one SGR change (at least 4 bytes, "ESC [ n m") wherever the
// attribute changes between them, and one cursor move (at least 3 bytes,
// "ESC [ C") wherever they are not adjacent. A run of blanks in one
// attribute costs at most an erase of its characters and a move past it
// ("ESC [ n X", "ESC [ n C": 7 bytes).
std::size_t floorBytes(const Painted& p) {
    std::map<int, int> blanks;
    for (const auto& [glyph, a] : p.cells) {
        if (glyph == U' ') ++blanks[a];
    }
    int background = 7;
    for (const auto& [a, n] : blanks) {
        if (n > blanks[background]) background = a;
    }
    std::size_t bytes = 4 + 4;
    int attribute = background;
    long last = -2;
    for (std::size_t i = 0; i < p.cells.size(); ++i) {
        const auto& [glyph, a] = p.cells[i];
        if (glyph == U' ' && a == background) continue;
        if (a != attribute) bytes += 4, attribute = a;
        if (static_cast<long>(i) != last + 1) bytes += 3;
        std::size_t run = 1;
        while (glyph == U' ' && i + run < p.cells.size() && (i + run) % 80 != 0 && p.cells[i + run] == p.cells[i]) ++run;
        if (run > 1) {
            bytes += std::min<std::size_t>(run, 7);
            i += run - 1;
        } else {
            std::string utf8;
            rvt::appendUtf8(utf8, glyph);
            bytes += utf8.size();
        }
        last = static_cast<long>(i);
    }
    return bytes;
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

// Runs a program to its end with its output drained from a pty of 80 x 25;
// returns the seconds it took.
double timeRun(const std::vector<std::string>& argv, const std::string& input, const std::string& directory,
               const std::vector<std::string>& extraEnvironment = {}) {
    int keys[2] = {-1, -1};
    if (!input.empty() && pipe(keys) != 0) return -1;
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
    waitpid(p.pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - p.started).count();
    done = true;
    close(p.slave);
    close(p.master);
    drain.join();
    return seconds;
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
    g_bench = argc > 1 ? argv[1] : ".";
    const bool bytesOnly = argc > 2 && std::string(argv[2]) == "--bytes";
    const int runs = 51;

    std::printf("## Bytes written for each finished screen\n\n");
    std::printf("| screen | this suite | ncurses | floor |\n|---|---:|---:|---:|\n");
    for (const auto& c : kScreens) {
        const Painted p = runProgram(c, kTerms.front());
        std::printf("| %s | %zu | %zu | %zu |\n", c.name, p.bytes, ncursesBytes(p, kTerms.front()), floorBytes(p));
    }

    std::printf("\n## Bytes for each first screen by TERM: this suite / ncurses\n\n| screen |");
    for (const auto& term : kTerms) std::printf(" %s |", term.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < kTerms.size(); ++i) std::printf("---:|");
    std::printf("\n");
    bool fewer = true;
    for (const auto& c : kScreens) {
        std::printf("| %s |", c.name);
        for (const auto& term : kTerms) {
            const Painted p = runProgram(c, term);
            const std::size_t theirs = ncursesBytes(p, term);
            fewer = fewer && p.bytes < theirs;
            std::printf(" %zu / %zu%s |", p.bytes, theirs, p.bytes < theirs ? "" : " (not fewer)");
        }
        std::printf("\n");
    }

    if (bytesOnly) return fewer ? 0 : 1;

    std::printf("\n## Start to exit (median of %d runs)\n\n", runs);
    std::printf("| program | median | /bin/true | ratio |\n|---|---:|---:|---:|\n");
    TempDir shop;
    shop.write("KEYS.FIL", sampleKeysFile());
    const double trueTime = medianOf(runs, [] { return timeRun({"/bin/true"}, "", ""); });
    const double menu = medianOf(runs, [] { return timeRun({binary("MENUCARD")}, "", ""); });
    const double estimate = medianOf(runs, [&] { return timeRun({binary("DSKPLAN")}, "\r", shop.path()); });
    std::printf("| MENUCARD | %.2f ms | %.2f ms | %.2f |\n", menu * 1e3, trueTime * 1e3, menu / trueTime);
    std::printf("| DSKPLAN, ENTER piped | %.2f ms | %.2f ms | %.2f |\n", estimate * 1e3, trueTime * 1e3, estimate / trueTime);

    shop.link(binary("rvtrecord"), "VRMAIN.EXE");
    const std::string out = "RVT_RECORD_OUT=" + shop.file("record");
    const double road = medianOf(runs, [&] { return timeRun({binary("RVT3")}, "\r\r", shop.path(), {out}); });
    const double threeTrue = medianOf(runs, [] {
        return timeRun({"/bin/true"}, "", "") + timeRun({"/bin/true"}, "", "") + timeRun({"/bin/true"}, "", "");
    });
    std::printf("| RVT3, RVT, stand-in VRMAIN, keys piped | %.2f ms | %.2f ms (three runs) | %.2f |\n", road * 1e3,
                threeTrue * 1e3, road / threeTrue);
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

    std::printf("\n## CPU used while waiting five seconds\n\n| state | CPU time |\n|---|---:|\n");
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
        std::printf("| %s | %ld ms |\n", c.name, used * 1000 / hertz);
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
        std::printf("| error screen (DSKPLAN), after the tune on the sound device | %ld ms |\n", used * 1000 / hertz);
    }

    std::printf("\n## Key flood: 100,000 ignored keys, then ENTER (DSKPLAN, keys from a file, median of 5 runs)\n\n");
    std::printf("| keys | CPU time | output bytes |\n|---|---:|---:|\n");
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
    std::printf("| ENTER alone | %.1f ms | %zu |\n", median(alone) * 1e3, aloneBytes);
    std::printf("| 100,000 ignored keys, then ENTER | %.1f ms | %zu |\n", median(flooded) * 1e3, floodedBytes);

    std::printf("\n## ESC on the title screen (RVT): from the key to the end\n\n| idle before | time |\n|---|---:|\n");
    for (const auto idle : {0ms, 2000ms, 6000ms}) {
        std::printf("| %.0f s | %.0f ms |\n", std::chrono::duration<double>(idle).count(), escapeAfterIdle(idle) * 1e3);
    }

    if (!fewer) std::printf("\nOn some terminal a screen costs no fewer bytes than ncurses's painting of it.\n");
    return fewer ? 0 : 1;
}
