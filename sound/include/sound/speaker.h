// The speaker: sounds a tune's notes on the machine's sound device, in the
// background, or rings the terminal's bell where no device can play them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sound/speaker_settings.h"
#include "sound/tune.h"

namespace rvt {

inline constexpr int kSampleRate = 48000;
// Full scale of a 16-bit sample.
inline constexpr int kFullScale = 32767;
// The notes' level: half of full scale, loud enough to be heard across the
// shop and with room left so that no sample clips.
inline constexpr double kToneLevel = 0.5;
// A note rises from silence and falls back to it over this time: a tone that
// starts or stops at full level clicks. Short against a note (a sixteenth
// note at tempo 255 still lasts 59 ms).
inline constexpr double kFadeSeconds = 0.005;

// The tune as mono 16-bit samples: each note a sine at its frequency, in one
// run, from the sample at which its start falls to the one at which its end
// falls (so that lengths add up exactly over the tune), with a fade at both
// ends.
std::vector<std::int16_t> synthesize(const Tune& tune, int sampleRate);

// The Linux console's own sequences (terminfo has none for them) that set
// its bell to a note's pitch and length.
std::string consoleBellFor(const Note& note);
// The Linux console's sequences that give its bell back the default pitch
// and length.
inline constexpr std::string_view kConsoleBellDefaults = "\x1b[10]\x1b[11]";

// Waits for the time, or until `stop` is requested; false when stopped.
bool pauseFor(double seconds, std::stop_token stop);

// A device that plays samples: the machine's sound system.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays the samples and returns once they have sounded, or at once when
    // `stop` is requested. False when no device could be opened and nothing
    // was played; a failure after that ends the playing quietly and counts
    // as played.
    virtual bool play(std::span<const std::int16_t> samples, int sampleRate, std::stop_token stop) = 0;
};

// The default device of ALSA (which reaches PipeWire or PulseAudio on a
// desktop). The library is loaded on first use, so that a program that
// sounds no tune does not pay for loading it at start.
std::unique_ptr<SoundOutput> makeAlsaOutput();

// Writes to the terminal between its screen updates, never inside one.
using TerminalWriter = std::function<void(std::string_view bytes)>;

class Speaker {
public:
    // `bell` is the terminal's bell (terminfo's bel), empty where the output
    // is no terminal: there the speaker has no fallback.
    Speaker(const SpeakerSettings& settings, std::unique_ptr<SoundOutput> output, TerminalWriter terminal,
            std::string bell);
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Sounds the tune, cutting short one still playing. A background tune
    // plays on its own thread and this returns at once; any other tune has
    // sounded when this returns.
    void play(const Tune& tune);
    // Cuts a playing tune short and waits for its thread to end. Called
    // before the program ends or starts another one: no thread, device or
    // descriptor of the speaker is left after it. A sound system that does
    // not give the thread back (a server that hangs) is waited for no longer
    // than kLetGoAfter: the thread is then let go, writes nothing more, and
    // ends with the program; the processes the sound system started while
    // it played are ended, and no other.
    void stop();
    // Why the last tune, once it has ended (for a background tune: once
    // stopped), did not sound on the sound device, which failed: the bell
    // stood in for it. None where it sounded, or no device was to be had.
    const std::optional<std::string>& failure() const { return failure_; }

    // Far longer than a player takes to stop (it looks every 10 ms), short
    // enough that an operator does not see the program's end wait.
    static constexpr double kLetGoAfter = 0.25;

private:
    struct Playing;

    SpeakerSettings settings_;
    std::shared_ptr<SoundOutput> output_;
    TerminalWriter terminal_;
    std::string bell_;
    std::shared_ptr<Playing> playing_;
    std::thread player_;
    std::optional<std::string> failure_;
};

}  // namespace rvt
