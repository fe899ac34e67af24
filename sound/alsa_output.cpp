// The speaker's sound device: ALSA's default device, loaded on first use.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "sound/speaker.h"

namespace rvt {

namespace {

// ALSA reports its own failures on standard error, which is the terminal:
// the tune is best effort, and nothing of it may land on the screen.
extern "C" void reportNothing(const char*, int, const char*, int, const char*, ...) {}

// The functions of the library that the player calls, found at run time.
struct Alsa {
    decltype(&snd_lib_error_set_handler) setErrorHandler;
    decltype(&snd_pcm_open) open;
    decltype(&snd_pcm_set_params) setParams;
    decltype(&snd_pcm_writei) write;
    decltype(&snd_pcm_recover) recover;
    decltype(&snd_pcm_state) state;
    decltype(&snd_pcm_start) start;
    decltype(&snd_pcm_delay) delay;
    decltype(&snd_pcm_drop) drop;
    decltype(&snd_pcm_close) close;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library, or nothing when this machine has none.
const Alsa* loadAlsa() {
    static std::once_flag once;
    static Alsa alsa{};
    static bool loaded = false;
    std::call_once(once, [] {
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        loaded = find(library, "snd_lib_error_set_handler", alsa.setErrorHandler) &&
                 find(library, "snd_pcm_open", alsa.open) && find(library, "snd_pcm_set_params", alsa.setParams) &&
                 find(library, "snd_pcm_writei", alsa.write) && find(library, "snd_pcm_recover", alsa.recover) &&
                 find(library, "snd_pcm_state", alsa.state) && find(library, "snd_pcm_start", alsa.start) &&
                 find(library, "snd_pcm_delay", alsa.delay) && find(library, "snd_pcm_drop", alsa.drop) &&
                 find(library, "snd_pcm_close", alsa.close);
        if (loaded) alsa.setErrorHandler(reportNothing);
    });
    return loaded ? &alsa : nullptr;
}

// The device holds this much of the tune ahead of what sounds: enough that a
// loaded machine does not let it run dry between two writes.
constexpr unsigned kBufferMicroseconds = 100'000;
// How often the player tops the device up and looks whether it is to stop.
constexpr double kTopUpSeconds = 0.010;
// Waiting for the last samples to sound gives up this long after they should
// have: a device whose clock does not move must not keep the player.
constexpr double kDrainSlackSeconds = 1.0;

class AlsaOutput final : public SoundOutput {
public:
    bool play(std::span<const std::int16_t> samples, int sampleRate, std::stop_token stop) override {
        const Alsa* alsa = loadAlsa();
        if (!alsa) return false;
        snd_pcm_t* pcm = nullptr;
        // Not blocking: a busy device is no device, and no write keeps the
        // player from stopping.
        if (alsa->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
        constexpr int kMono = 1;
        constexpr int kResampleWhereNeeded = 1;
        if (alsa->setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, kMono,
                            static_cast<unsigned>(sampleRate), kResampleWhereNeeded, kBufferMicroseconds) < 0) {
            alsa->close(pcm);
            return false;
        }
        if (writeAll(*alsa, pcm, samples, stop)) waitUntilSounded(*alsa, pcm, samples.size(), sampleRate, stop);
        alsa->drop(pcm);
        alsa->close(pcm);
        return true;
    }

private:
    // Writes every sample as the device takes them; false when stopped or
    // when the device fails.
    static bool writeAll(const Alsa& alsa, snd_pcm_t* pcm, std::span<const std::int16_t> samples,
                         const std::stop_token& stop) {
        std::size_t done = 0;
        while (done < samples.size()) {
            if (stop.stop_requested()) return false;
            const snd_pcm_sframes_t n = alsa.write(pcm, samples.data() + done, samples.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n == 0 || n == -EAGAIN) {
                if (!pauseFor(kTopUpSeconds, stop)) return false;
            } else if (alsa.recover(pcm, static_cast<int>(n), 1) < 0) {
                return false;  // not an underrun or an interruption: the device is gone
            }
        }
        // A tune shorter than the device's buffer has not started by itself.
        if (alsa.state(pcm) == SND_PCM_STATE_PREPARED) alsa.start(pcm);
        return true;
    }

    static void waitUntilSounded(const Alsa& alsa, snd_pcm_t* pcm, std::size_t count, int sampleRate,
                                 const std::stop_token& stop) {
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::duration<double>(static_cast<double>(count) / sampleRate + kDrainSlackSeconds);
        for (;;) {
            snd_pcm_sframes_t left = 0;
            if (alsa.delay(pcm, &left) < 0 || left <= 0) return;
            if (std::chrono::steady_clock::now() > giveUp) return;
            const double seconds = std::min(kTopUpSeconds, static_cast<double>(left) / sampleRate);
            if (!pauseFor(seconds, stop)) return;
        }
    }
};

}  // namespace

std::unique_ptr<SoundOutput> makeAlsaOutput() { return std::make_unique<AlsaOutput>(); }

}  // namespace rvt
