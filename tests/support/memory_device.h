// A console device in memory for the tests: keys queued in advance, the
// screens shown while the program waits for a key, and the last tune.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "shared/runtime_error.h"

namespace rvt::test {

class MemoryDevice final : public ConsoleDevice {
public:
    // Keys that readKey and pollKey then return: each byte a character key.
    void queueKeys(std::string_view keys) {
        for (const char c : keys) queued_.push_back(Key::character(static_cast<std::uint8_t>(c)));
    }
    // One key, such as one without a character.
    void queueKey(Key key) { queued_.push_back(key); }

    // The screen as it was shown at each wait for a key, in order.
    const std::vector<ConsoleState>& screensAtKeys() const { return screensAtKeys_; }
    // The last tune sounded.
    const std::optional<Tune>& lastTune() const { return lastTune_; }

    void present(const ConsoleState& state) override { shown_ = state; }
    // With no key queued a program would wait for ever: that is a fault of the test.
    Key readKey() override;
    std::optional<Key> pollKey() override;
    void sound(const Tune& tune) override { lastTune_ = tune; }

private:
    std::deque<Key> queued_;
    ConsoleState shown_;
    std::vector<ConsoleState> screensAtKeys_;
    std::optional<Tune> lastTune_;
};

namespace detail {
// Constructed before the console that draws on it.
struct DeviceInMemory {
    MemoryDevice memoryDevice;
};
}  // namespace detail

// A console on a device in memory of its own.
class InMemoryConsole : private detail::DeviceInMemory, public Console {
public:
    InMemoryConsole() : Console(memoryDevice, raiseIllegalFunctionCall) {}
    MemoryDevice& device() { return memoryDevice; }
};

}  // namespace rvt::test
