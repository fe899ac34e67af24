// The speaker: the notes it synthesizes, the way it chooses between the sound
// device and the terminal's bell, and that it never holds the program up.

#include "sound/speaker.h"

#include "console/settings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "console/program_end.h"
#include "console/video_mode.h"
#include "tone_analysis.h"

namespace rvt {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Played in the background (mB). At 116 quarter notes a minute a sixteenth lasts 60 / 116 / 4 =
// 0.129 s, so the two notes take about 0.26 s together.
constexpr char kErrorTune[] = "mB o3 t116 l16;D O2 E";

struct SynthesisCase {
    const char* music;
};

// Found by GoogleTest through the argument's type; it makes a failing case show its music and not
// the bytes of the struct.
void PrintTo(const SynthesisCase& c, std::ostream* out) { *out << '"' << c.music << '"'; }

class Synthesis : public ::testing::TestWithParam<SynthesisCase> {};

// Measures the notes from the samples alone and compares them with what the parser read, so a
// mistake in pitch, length, fade or level shows without a stored recording.
TEST_P(Synthesis, HoldsEachNoteAtItsPitchForItsLengthWithFadesAndNoClipping) {
    const Tune tune = parseTune(GetParam().music);
    const std::vector<std::int16_t> samples = synthesize(tune, kSampleRate);
    // One millisecond counted in samples, the tolerance for lengths below.
    const double oneMs = kSampleRate / 1000.0;

    double seconds = 0;
    for (const Note& n : tune.notes) seconds += n.seconds;
    // The whole tune gets the same millisecond as a single note. Rounding the length of each note
    // by itself must therefore not add up over a long tune.
    EXPECT_NEAR(double(samples.size()), seconds * kSampleRate, oneMs) << "the whole tune";

    // Without notes the loop below would check nothing and the test would pass.
    ASSERT_FALSE(tune.notes.empty()) << "a tune with notes to hold";
    const auto found = test::findNotes(samples, kSampleRate);
    // Ends the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(found.size(), tune.notes.size());
    const int level = static_cast<int>(kToneLevel * kFullScale);
    for (std::size_t k = 0; k < found.size(); ++k) {
        const Note& want = tune.notes[k];
        const test::FoundNote& got = found[k];
        SCOPED_TRACE(testing::Message() << "note " << k + 1);
        // Half a percent is far less than a semitone, which is about 6 percent, so a neighbouring
        // note cannot pass.
        EXPECT_NEAR(got.frequencyHz, want.frequencyHz, 0.005 * want.frequencyHz);
        EXPECT_NEAR(double(got.end - got.first), want.seconds * kSampleRate, oneMs);
        // Fades: next to nothing at both ends, the full level once the fade is over.
        const auto fade = static_cast<std::size_t>(kFadeSeconds * kSampleRate);
        // A fifth of a millisecond at either end of the note, where the peak must stay below a
        // fiftieth of the full level.
        const auto edge = static_cast<std::size_t>(0.2 * oneMs);
        EXPECT_LT(test::peakIn(samples, got.first, got.first + edge), level / 50) << "the start fades in";
        EXPECT_LT(test::peakIn(samples, got.end - edge, got.end), level / 50) << "the end fades out";
        // One whole cycle, rounded up, so that the window after the fade is sure to hold a crest.
        // At 48000 samples a second, for example, 440 Hz has 109.09 samples a cycle and the window
        // takes 110.
        const auto period = static_cast<std::size_t>(kSampleRate / want.frequencyHz) + 1;
        EXPECT_GE(test::peakIn(samples, got.first + fade, got.first + fade + period), level * 95 / 100);
    }
    // No sample beyond full scale, and none jumps further than the steepest
    // of the notes at full level: a jump is a click.
    double steepest = 0;
    for (const Note& n : tune.notes) steepest = std::max(steepest, n.frequencyHz);
    // Neighbouring samples of a sine of amplitude A and frequency f differ by at most 2 * A *
    // sin(pi * f / rate). The highest note therefore sets the limit; the 2 percent and the 1 leave
    // room for rounding to whole sample values.
    const double largestStep = 1.02 * level * 2 * std::sin(std::numbers::pi * steepest / kSampleRate) + 1;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        ASSERT_GE(samples[n], -kFullScale) << "sample " << n;
        ASSERT_LE(std::abs(int(samples[n])), level + 1) << "sample " << n;
        if (n > 0) {
            // The samples are promoted to int before the subtraction, so even a jump across the
            // full range does not wrap round to a small one.
            ASSERT_LE(std::abs(samples[n] - samples[n - 1]), largestStep) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tunes, Synthesis,
                         ::testing::Values(
                             // The error tune: D of octave 3, E of octave 2, 129 ms each.
                             SynthesisCase{kErrorTune},
                             // The shortest notes the notation has, high and low.
                             SynthesisCase{"t255 l64 o5 c d e o4 g"},
                             // The highest note, and lengths that are no whole number of samples.
                             SynthesisCase{"o6 b o3 l7 a b o4 c d e f g a b o5 c d e f g"},
                             SynthesisCase{"l3 t97 o2 c o3 c o2 c o3 c o2 c o3 c o2 c o3 c o2 c o3 c"}));

// The music has settings but no notes, and the result is an empty list rather than an error.
TEST(Synthesis, NoNotesNoSamples) { EXPECT_TRUE(synthesize(parseTune("mb t200"), kSampleRate).empty()); }

// The first sequence carries the pitch in Hz and the second the length in milliseconds, both
// rounded to whole numbers: D of octave 3 is 293.66 Hz and becomes 294, and 129.3 ms becomes 129.
TEST(ConsoleBell, EachNoteSetsPitchAndLength) {
    const Tune tune = parseTune(kErrorTune);
    EXPECT_EQ(consoleBellFor(tune.notes[0]), "\x1b[10;294]\x1b[11;129]");
    EXPECT_EQ(consoleBellFor(tune.notes[1]), "\x1b[10;165]\x1b[11;129]");
    // The console sounds no bell of two seconds or more.
    EXPECT_EQ(consoleBellFor(parseTune("t32 l1 o3 a").notes[0]), "\x1b[10;440]\x1b[11;1999]");
}

// Unset and empty both mean auto, and case does not matter. The word must match whole: "of" is too
// short, and " off" is refused because blanks are not trimmed.
TEST(SoundSetting, ReadsAutoBellAndOffAndRefusesAnythingElse) {
    struct Case {
        const char* value;
        std::optional<SoundSetting> setting;
    };
    for (const Case& c : {Case{nullptr, SoundSetting::Auto}, Case{"", SoundSetting::Auto},
                          Case{"auto", SoundSetting::Auto}, Case{"AUTO", SoundSetting::Auto},
                          Case{"bell", SoundSetting::Bell}, Case{"Bell", SoundSetting::Bell},
                          Case{"off", SoundSetting::Off}, Case{"OFF", SoundSetting::Off}, Case{"of", std::nullopt},
                          Case{"0", std::nullopt}, Case{"none", std::nullopt}, Case{" off", std::nullopt}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.setting) {
            EXPECT_EQ(soundSettingFrom(c.value), *c.setting);
        } else {
            // Here the refusal is thrown, whereas settingsFrom hands it back as a report.
            EXPECT_THROW(soundSettingFrom(c.value), ProgramEnd);
        }
    }
}

// A sound device for the speaker: opens or not, and plays until it is told
// to stop when `holds` is set. One that `hangs` gives its thread back only
// when the test releases it, whatever the speaker asks, and then reports
// that it could not open.
class FakeOutput final : public SoundOutput {
public:
    // Shared between the test and the device through a shared_ptr, so it is still there for a
    // thread that the speaker has let go. The mutex guards the fields, and changed announces the
    // steps a test waits for.
    struct Log {
        std::mutex mutex;
        std::condition_variable changed;
        // Counts the calls of play, also those in which the device then does not open.
        int opened = 0;
        std::size_t samples = 0;
        // Written at the end of a play that opened; tells whether a stop had been asked for by
        // then.
        bool stopped = false;
        // Stays false for a device that simply does not open; one that hangs sets it once it is
        // released.
        bool finished = false;
        bool released = false;
    };
    // Hanging comes first: with hangs set, play does not look at opens or holds.
    FakeOutput(std::shared_ptr<Log> log, bool opens, bool holds, bool hangs = false)
        : log_(std::move(log)), opens_(opens), holds_(holds), hangs_(hangs) {}

    // Records the call before anything can block, so that a test can wait for opened and know the
    // player is inside the device. False means that the device could not be opened, which leaves
    // the tune to the bell.
    bool play(std::span<const std::int16_t> samples, int, std::stop_token stop) override {
        {
            const std::lock_guard lock(log_->mutex);
            ++log_->opened;
            log_->samples = samples.size();
        }
        // Outside the block, so the lock is free by the time a waiting test wakes.
        log_->changed.notify_all();
        if (hangs_) {
            std::unique_lock lock(log_->mutex);
            // The wait gives the mutex back, so the test can still read the log and set released.
            // The stop token is left out on purpose: this device does not listen to it.
            log_->changed.wait(lock, [&] { return log_->released; });
            log_->finished = true;
            log_->changed.notify_all();
            return false;
        }
        if (!opens_) return false;
        if (holds_) {
            // Plays on in steps of a millisecond until pauseFor returns false, which the tests
            // count on once a stop is asked for.
            while (pauseFor(0.001, stop)) {
            }
        }
        const std::lock_guard lock(log_->mutex);
        log_->stopped = stop.stop_requested();
        log_->finished = true;
        return true;
    }

private:
    // Shared ownership, because a hanging play may go on using the log after the speaker has gone.
    std::shared_ptr<Log> log_;
    bool opens_;
    bool holds_;
    bool hangs_;
};

// What the speaker wrote to the terminal, and when.
struct TerminalLog {
    // One entry for each call of the writer, so a test can count the writes as well as read their
    // bytes.
    struct Write {
        Clock::time_point at;
        std::string bytes;
    };
    std::mutex mutex;
    std::vector<Write> writes;
    // The writer holds a pointer to this log, so the log must stay where it is and outlive the
    // speaker using it. The bytes are copied because a string_view does not own them.
    TerminalWriter writer() {
        return [this](std::string_view bytes) {
            const std::lock_guard lock(mutex);
            writes.push_back({Clock::now(), std::string(bytes)});
        };
    }
    // Takes the lock since the player's thread may be writing meanwhile. Do not call it with the
    // mutex held: the mutex is not recursive.
    std::string all() {
        const std::lock_guard lock(mutex);
        std::string s;
        for (const auto& w : writes) s += w.bytes;
        return s;
    }
};

struct Fixture {
    std::shared_ptr<FakeOutput::Log> device = std::make_shared<FakeOutput::Log>();
    TerminalLog terminal;
    // Declared last and so destroyed first, while the terminal log its writer points to still
    // exists. Being optional, it can also be ended early by a test.
    std::optional<Speaker> speaker;

    // The terminal's bell as its description gives it; empty for output that
    // is no terminal.
    Fixture(SpeakerSettings settings, bool deviceOpens, bool deviceHolds = false, std::string bell = "\a") {
        speaker.emplace(settings, std::make_unique<FakeOutput>(device, deviceOpens, deviceHolds), terminal.writer(),
                        bell);
    }
};

TEST(Speaker, PlaysOnTheDeviceInTheBackgroundAndWritesNothingToTheTerminal) {
    // The device opens and holds, so it would play without end; had play waited for the tune, it
    // would not return at all.
    Fixture f({}, true, true);
    const auto before = Clock::now();
    f.speaker->play(parseTune(kErrorTune));
    EXPECT_LT(Clock::now() - before, 100ms) << "a background tune returns at once";
    {
        std::unique_lock lock(f.device->mutex);
        // The predicate is checked before waiting, so it does not matter if the player got there
        // first.
        ASSERT_TRUE(f.device->changed.wait_for(lock, 10s, [&] { return f.device->opened == 1; }));
        EXPECT_EQ(f.device->samples, synthesize(parseTune(kErrorTune), kSampleRate).size());
    }
    // The device would go on playing: stopping cuts it short at once.
    const auto stopping = Clock::now();
    f.speaker->stop();
    EXPECT_LT(Clock::now() - stopping, 1s);
    // Read without the lock, which counts on stop having waited until the player was done.
    EXPECT_TRUE(f.device->finished && f.device->stopped);
    EXPECT_EQ(f.terminal.all(), "");
}

// The music has no mb, so play returns after the device has finished, and no stop was asked for on
// the way.
TEST(Speaker, AForegroundTuneHasSoundedWhenPlayReturns) {
    Fixture f({}, true);
    f.speaker->play(parseTune("o3 t200 l32 c d"));
    const std::lock_guard lock(f.device->mutex);
    EXPECT_TRUE(f.device->finished);
    EXPECT_FALSE(f.device->stopped);
}

TEST(Speaker, WithoutADeviceRingsTheBellOnce) {
    Fixture f({}, false);
    f.speaker->play(parseTune(kErrorTune));
    const auto deadline = Clock::now() + 10s;
    while (f.terminal.all().empty() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Stopped before the bytes are compared, so that a second bell cannot arrive after the check.
    f.speaker->stop();
    EXPECT_EQ(f.terminal.all(), "\a");
    EXPECT_EQ(f.device->opened, 1);
}

// Either setting alone is enough, even with a device that would open.
TEST(Speaker, ARemoteLoginOrTheBellSettingRingsTheBellAndLeavesTheDeviceAlone) {
    for (const SpeakerSettings settings :
         {SpeakerSettings{.remoteLogin = true}, SpeakerSettings{.sound = SoundSetting::Bell}}) {
        Fixture f(settings, true);
        f.speaker->play(parseTune(kErrorTune));
        // Comes straight after play, without a wait: a bell that was due must still have been
        // written when stop returns.
        f.speaker->stop();
        EXPECT_EQ(f.terminal.all(), "\a");
        EXPECT_EQ(f.device->opened, 0);
    }
}

TEST(Speaker, OutputThatIsNoTerminalGetsNoBell) {
    for (const bool linuxConsole : {false, true}) {
        // The empty bell stands for output that is no terminal. Even with the Linux console set,
        // no pitch sequences may be written to it.
        Fixture f({.linuxConsole = linuxConsole}, false, false, "");
        f.speaker->play(parseTune(kErrorTune));
        const auto deadline = Clock::now() + 10s;
        for (;;) {
            // Taken anew in each round and let go at its end, which is what lets the player in to
            // count its call.
            const std::lock_guard lock(f.device->mutex);
            if (f.device->opened == 1 || Clock::now() > deadline) break;
        }
        f.speaker->stop();
        EXPECT_EQ(f.terminal.all(), "");
    }
}

TEST(Speaker, OffSoundsNothing) {
    // The device would open and the console could ring, so off has to hold back both.
    Fixture f({.sound = SoundSetting::Off, .linuxConsole = true}, true);
    f.speaker->play(parseTune(kErrorTune));
    f.speaker->stop();
    EXPECT_EQ(f.terminal.all(), "");
    EXPECT_EQ(f.device->opened, 0);
}

TEST(Speaker, OnTheLinuxConsoleRingsEachNoteInTimeAndRestoresTheBell) {
    // The remote login keeps the tune away from the device, which would open, and leaves it to the
    // console's bell.
    Fixture f({.remoteLogin = true, .linuxConsole = true}, true);
    const Tune tune = parseTune(kErrorTune);
    const auto before = Clock::now();
    f.speaker->play(tune);
    EXPECT_LT(Clock::now() - before, 100ms) << "a background tune returns at once";
    const auto deadline = Clock::now() + 10s;
    // Waits for the defaults because they are the last thing written; once they are there, both
    // notes have been rung.
    while (f.terminal.all().find(kConsoleBellDefaults) == std::string::npos && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    f.speaker->stop();
    // Held while the writes are read one by one, so all() must not be called from here on.
    const std::lock_guard lock(f.terminal.mutex);
    ASSERT_EQ(f.terminal.writes.size(), 3u) << "each note in one write, then the bell's defaults";
    // The pitch, the length and the bell go out in one write, so that nothing can come between the
    // settings and the bell they are for.
    EXPECT_EQ(f.terminal.writes[0].bytes, consoleBellFor(tune.notes[0]) + "\a");
    EXPECT_EQ(f.terminal.writes[1].bytes, consoleBellFor(tune.notes[1]) + "\a");
    EXPECT_EQ(f.terminal.writes[2].bytes, kConsoleBellDefaults);
    const auto gap = f.terminal.writes[1].at - f.terminal.writes[0].at;
    // The first note lasts 0.129 s. Ringing the second earlier would cut the first one off.
    EXPECT_GE(gap, std::chrono::duration<double>(tune.notes[0].seconds)) << "the second note after the first has sounded";
    EXPECT_EQ(f.device->opened, 0);
}

// Three notes of 7.5 s would take 22.5 s. Stopped during the first, the speaker skips the other
// two but still writes the defaults, or the console would keep the tune's pitch and length for
// later bells.
TEST(Speaker, StoppedOnTheLinuxConsoleStillRestoresTheBell) {
    Fixture f({.sound = SoundSetting::Bell, .linuxConsole = true}, true);
    const Tune tune = parseTune("mb t32 l1 o3 c d e");  // 7.5 s a note
    f.speaker->play(tune);
    const auto deadline = Clock::now() + 10s;
    while (f.terminal.all().empty() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    const auto stopping = Clock::now();
    f.speaker->stop();
    EXPECT_LT(Clock::now() - stopping, 1s) << "the tune does not hold up the end of the program";
    EXPECT_EQ(f.terminal.all(), consoleBellFor(tune.notes[0]) + "\a" + std::string(kConsoleBellDefaults));
}

TEST(Speaker, ASoundSystemThatHangsHoldsTheEndOfTheProgramOnlyBriefly) {
    // The log and the terminal are declared outside the inner block because the thread that was
    // let go uses them after the speaker's end.
    auto device = std::make_shared<FakeOutput::Log>();
    TerminalLog terminal;
    {
        Speaker speaker({}, std::make_unique<FakeOutput>(device, false, false, true), terminal.writer(), "\a");
        speaker.play(parseTune(kErrorTune));
        {
            std::unique_lock lock(device->mutex);
            ASSERT_TRUE(device->changed.wait_for(lock, 10s, [&] { return device->opened == 1; }));
        }
        const auto stopping = Clock::now();
        speaker.stop();
        const auto waited = Clock::now() - stopping;
        // The device gets its full time to come back before it is given up; the 10 ms allow for
        // the clock. The upper limit shows that the speaker then does not wait any longer.
        EXPECT_GE(waited, std::chrono::duration<double>(Speaker::kLetGoAfter) - 10ms);
        EXPECT_LT(waited, 2s);
    }
    // The speaker has gone; the thread it let go comes back from the device
    // and would ring the bell in its place, but writes nothing any more.
    {
        const std::lock_guard lock(device->mutex);
        device->released = true;
    }
    device->changed.notify_all();
    {
        std::unique_lock lock(device->mutex);
        // Waits until the device is about to return, since before that the thread could not have
        // written anything.
        ASSERT_TRUE(device->changed.wait_for(lock, 10s, [&] { return device->finished; }));
    }
    // The device sets finished shortly before play returns, so the thread gets a moment more in
    // which a wrongly rung bell would show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(terminal.all(), "");
}

// A sound device that fails: the bell stands in, and the speaker says why.
TEST(Speaker, ADeviceThatFailsLeavesTheTuneToTheBellAndSaysWhy) {
    class Failing final : public SoundOutput {
    public:
        bool play(std::span<const std::int16_t>, int, std::stop_token) override {
            // The exception must be caught by the speaker: it turns into the text in failure() and
            // does not reach the caller of play.
            throw std::runtime_error("no such card");
        }
    };
    TerminalLog terminal;
    Speaker speaker({}, std::make_unique<Failing>(), terminal.writer(), "\a");
    // A tune in the foreground, so the bell and the failure are there when play returns and no
    // waiting is needed.
    speaker.play(parseTune("o3 t200 l32 c d"));
    EXPECT_EQ(terminal.all(), "\a");
    ASSERT_TRUE(speaker.failure());
    EXPECT_EQ(*speaker.failure(), "the sound device failed: no such card");
    speaker.play(parseTune("o3 t200 l32 c d"));
    EXPECT_TRUE(speaker.failure()) << "each tune says for itself";
}

// Where the sound system hangs, the speaker ends what the sound system
// started while it played, and leaves the processes the program had before.
TEST(Speaker, AHangingSoundSystemHasItsOwnProcessesEndedAndNoOther) {
    // Starts a real process that ends by itself after 30 seconds, should a failing test leave it
    // behind. The arguments are arrays because posix_spawnp takes pointers to char that is not
    // const.
    const auto spawnSleep = [] {
        char sleep[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep, seconds, nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
        return pid;
    };
    // Shared with the device's thread in the same way as the log of FakeOutput, since that thread
    // stays blocked beyond the speaker's end.
    struct Started {
        std::mutex mutex;
        std::condition_variable changed;
        pid_t pid = -1;
        bool released = false;
    };
    class Hanging final : public SoundOutput {
    public:
        Hanging(std::shared_ptr<Started> started, std::function<pid_t()> spawn)
            : started_(std::move(started)), spawn_(std::move(spawn)) {}
        bool play(std::span<const std::int16_t>, int, std::stop_token) override {
            // Started from inside play, which is what marks this process as the sound system's;
            // the other one already ran before the speaker was made.
            const pid_t pid = spawn_();  // the sound system's command
            std::unique_lock lock(started_->mutex);
            started_->pid = pid;
            started_->changed.notify_all();
            started_->changed.wait(lock, [&] { return started_->released; });
            return false;
        }

    private:
        std::shared_ptr<Started> started_;
        std::function<pid_t()> spawn_;
    };
    const pid_t before = spawnSleep();  // the program's own
    // Has to end the test on failure: with a pid of -1 the calls of kill below would go to every
    // process the test may signal.
    ASSERT_GT(before, 0);
    auto started = std::make_shared<Started>();
    TerminalLog terminal;
    {
        Speaker speaker({}, std::make_unique<Hanging>(started, spawnSleep), terminal.writer(), "\a");
        speaker.play(parseTune(kErrorTune));
        {
            std::unique_lock lock(started->mutex);
            // Makes sure that the process exists before the stop, or there would be nothing for
            // the speaker to end.
            ASSERT_TRUE(started->changed.wait_for(lock, 10s, [&] { return started->pid > 0; }));
        }
        speaker.stop();
    }
    int status = 0;
    // With WNOHANG the call returns 0 for a child that still runs, which fails the check. It
    // returns -1 if the speaker has already reaped the process, and the pid if the process was
    // killed but not yet reaped.
    const pid_t reaped = waitpid(started->pid, &status, WNOHANG);
    EXPECT_TRUE(reaped == -1 || (reaped == started->pid && WIFSIGNALED(status)))
        << "the sound system's process was ended";
    // Signal 0 sends nothing and tells whether the process exists. A dead child that has not been
    // reaped still exists, so the next line also asks that waitpid report no end.
    EXPECT_EQ(kill(before, 0), 0) << "the program's own process runs on";
    EXPECT_EQ(waitpid(before, nullptr, WNOHANG), 0);
    kill(before, SIGKILL);
    // Reaps the child just killed, so that no zombie is left for the tests that follow.
    waitpid(before, nullptr, 0);
    {
        const std::lock_guard lock(started->mutex);
        // Lets the blocked thread leave the device now that the checks are done.
        started->released = true;
    }
    started->changed.notify_all();
}

TEST(Speaker, ANewTuneCutsThePlayingOneShort) {
    Fixture f({}, true, true);
    f.speaker->play(parseTune(kErrorTune));
    {
        std::unique_lock lock(f.device->mutex);
        ASSERT_TRUE(f.device->changed.wait_for(lock, 10s, [&] { return f.device->opened == 1; }));
    }
    // The first tune is still held by the device and would not end by itself, so the new one has
    // to stop it before opened can reach 2.
    f.speaker->play(parseTune("mb o4 c"));
    {
        std::unique_lock lock(f.device->mutex);
        ASSERT_TRUE(f.device->changed.wait_for(lock, 10s, [&] { return f.device->opened == 2; }));
    }
    f.speaker.reset();  // the speaker's end stops its player too
    // Written at the end of each play, so after the reset it speaks of the second tune, the last
    // to end.
    EXPECT_TRUE(f.device->stopped);
}

}  // namespace
}  // namespace rvt
