#include "sound/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <map>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>


namespace rvt {

namespace {

// The first line of a small file the kernel makes (a process's status line):
// read with the descriptor alone, so that no stream library is linked for it.
std::string firstLineOf(const std::string& path) {
    // A process's status line is a few hundred bytes; its name is short.
    constexpr std::size_t kLongestLine = 4096;
    std::string line;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return line;
    char buffer[512];
    while (line.size() < kLongestLine && line.find('\n') == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (const auto end = line.find('\n'); end != std::string::npos) line.resize(end);
    return line;
}

// Every process below this one (its children, and theirs), from the parents
// the kernel lists for each process.
std::vector<pid_t> descendants() {
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const std::string line = firstLineOf(std::string("/proc/") + entry->d_name + "/stat");
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        children.emplace(static_cast<pid_t>(std::atoi(line.c_str() + close + 4)), pid);
    }
    closedir(proc);
    std::vector<pid_t> found;
    std::vector<pid_t> parents = {getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            found.push_back(it->second);
            parents.push_back(it->second);
        }
    }
    return found;
}

// Ends the processes a sound system that hangs has started while the
// speaker's player ran (ALSA's file plugin runs a command through the shell
// to pipe the samples to): those below this one now that were not there
// when the player began, and only those. None of them outlives the program,
// nor is carried into the next one.
void endProcessesStartedSince(const std::vector<pid_t>& before) {
    std::vector<pid_t> processes = descendants();
    std::erase_if(processes, [&](pid_t pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
    for (pid_t pid : processes) kill(pid, SIGKILL);
    // The ones this program started are collected, so that none is left
    // as a zombie under the next program of the chain; one the kernel
    // holds (a device that does not answer) is not waited for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (pid_t pid : processes) {
        while (waitpid(pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace

std::vector<std::int16_t> synthesize(const Tune& tune, int sampleRate) {
    std::vector<std::int16_t> samples;
    if (tune.notes.empty()) return samples;
    double start = 0;  // seconds from the tune's start
    for (const Note& note : tune.notes) {
        const double end = start + note.seconds;
        const auto first = static_cast<std::size_t>(std::lround(start * sampleRate));
        const auto last = static_cast<std::size_t>(std::lround(end * sampleRate));
        const std::size_t length = last - first;
        const double fadeLength = std::min(kFadeSeconds * sampleRate, length / 2.0);
        const double step = 2 * std::numbers::pi * note.frequencyHz / sampleRate;
        for (std::size_t n = 0; n < length; ++n) {
            // A raised-cosine ramp, up from the note's start and down to its end.
            const double fromEdge = std::min<double>(n, length - 1 - n);
            const double envelope =
                fromEdge >= fadeLength ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / fadeLength);
            const double value = kToneLevel * kFullScale * envelope * std::sin(step * static_cast<double>(n));
            samples.push_back(static_cast<std::int16_t>(std::clamp<long>(std::lround(value), -kFullScale, kFullScale)));
        }
        start = end;
    }
    return samples;
}

std::string consoleBellFor(const Note& note) {
    // The console sounds no bell of 2000 ms or more: a longer note gets the
    // longest bell it takes.
    constexpr long kLongestBellMs = 1999;
    const long pitch = std::lround(note.frequencyHz);
    const long ms = std::clamp<long>(std::lround(note.seconds * 1000), 1, kLongestBellMs);
    return "\x1b[10;" + std::to_string(pitch) + "]\x1b[11;" + std::to_string(ms) + "]";
}

bool pauseFor(double seconds, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
    return !stop.stop_requested();
}

// What a player's thread shares with its speaker; the thread holds it, so
// that a thread let go touches nothing of a speaker that has gone.
struct Speaker::Playing {
    SpeakerSettings settings;
    std::shared_ptr<SoundOutput> output;
    std::string bell;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    TerminalWriter terminal;  // emptied when the speaker lets the thread go
    // The processes below this one before the sound device was asked to play
    // (none known until then): the ones that appear later are the sound
    // system's, and the speaker's to end where the device hangs.
    std::optional<std::vector<pid_t>> processesBefore;
    // Why the tune did not sound on the device, where it failed.
    std::optional<std::string> failure;

    void write(std::string_view bytes) {
        const std::lock_guard lock(mutex);
        if (terminal) terminal(bytes);
    }

    void sound(const Tune& tune) {
        const std::stop_token token = stop.get_token();
        const bool tryDevice = settings.sound == SoundSetting::Auto && !settings.remoteLogin && output;
        if (tryDevice) {
            {
                std::vector<pid_t> before = descendants();
                const std::lock_guard lock(mutex);
                processesBefore = std::move(before);
            }
            // A device that fails (a library that throws, no memory for the
            // samples) leaves the tune to the bell, and says why.
            try {
                if (output->play(synthesize(tune, kSampleRate), kSampleRate, token)) return;
            } catch (const std::exception& e) {
                noteFailure(std::string("the sound device failed: ") + e.what());
            }
        }
        if (!token.stop_requested()) ringBell(tune, token);
    }

    void noteFailure(std::string why) {
        const std::lock_guard lock(mutex);
        failure = std::move(why);
    }

    void ringBell(const Tune& tune, const std::stop_token& token) {
        if (bell.empty()) return;
        if (!settings.linuxConsole) {
            write(bell);
            return;
        }
        for (std::size_t i = 0; i < tune.notes.size(); ++i) {
            write(consoleBellFor(tune.notes[i]) + bell);
            const bool last = i + 1 == tune.notes.size();
            if (last || !pauseFor(tune.notes[i].seconds, token)) break;
        }
        write(kConsoleBellDefaults);
    }

    static void run(const std::shared_ptr<Playing>& playing, const Tune& tune) {
        // The tune is best effort: what goes wrong here (the bell's bytes
        // without memory) does not reach the program, which is told of it
        // by the speaker's failure().
        try {
            playing->sound(tune);
        } catch (const std::exception& e) {
            playing->noteFailure(std::string("the tune failed: ") + e.what());
        }
        {
            const std::lock_guard lock(playing->mutex);
            playing->done = true;
        }
        playing->ended.notify_all();
    }
};

Speaker::Speaker(const SpeakerSettings& settings, std::unique_ptr<SoundOutput> output, TerminalWriter terminal,
                 std::string bell)
    : settings_(settings), output_(std::move(output)), terminal_(std::move(terminal)), bell_(std::move(bell)) {}

Speaker::~Speaker() { stop(); }

void Speaker::stop() {
    if (!player_.joinable()) return;
    playing_->stop.request_stop();
    std::unique_lock lock(playing_->mutex);
    const bool ended = playing_->ended.wait_for(lock, std::chrono::duration<double>(kLetGoAfter),
                                                [this] { return playing_->done; });
    if (!ended) playing_->terminal = nullptr;
    const std::optional<std::vector<pid_t>> before = playing_->processesBefore;
    if (playing_->failure) failure_ = playing_->failure;
    lock.unlock();
    if (ended) {
        player_.join();
    } else {
        player_.detach();
        if (before) endProcessesStartedSince(*before);
    }
    playing_.reset();
}

void Speaker::play(const Tune& tune) {
    stop();
    failure_.reset();
    if (settings_.sound == SoundSetting::Off || tune.notes.empty()) return;
    const bool tryDevice = settings_.sound == SoundSetting::Auto && !settings_.remoteLogin && output_;
    if (!tryDevice && (bell_.empty() || !settings_.linuxConsole)) {
        // One ring of the bell needs no timing and no thread.
        terminal_(bell_);
        return;
    }
    // Signals belong to the program's own thread: the player's thread
    // starts with all of them blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    auto playing = std::make_shared<Playing>();
    playing->settings = settings_;
    playing->output = output_;
    playing->bell = bell_;
    playing->terminal = terminal_;
    try {
        player_ = std::thread([playing, tune] { Playing::run(playing, tune); });
        playing_ = std::move(playing);
    } catch (const std::system_error&) {
        // No thread to be had: the bell alone, at once.
        terminal_(bell_);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!tune.background && player_.joinable()) {
        player_.join();
        if (playing_->failure) failure_ = playing_->failure;
        playing_.reset();
    }
}

}  // namespace rvt
