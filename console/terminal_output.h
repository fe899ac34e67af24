// The one writer of the terminal: screen updates and the speaker's bell
// never split each other, and the first failure is kept as the reason the
// screen cannot be shown.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace rvt {

class TerminalOutput {
public:
    using Clock = std::chrono::steady_clock;

    // Writes to `output`; a terminal is opened anew without blocking, so
    // that a write can wait together with the signals (the shell's own
    // descriptor stays as it is).
    explicit TerminalOutput(int output);
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // How a write ended.
    enum class Written {
        Whole,     // all of it, or nothing after a failure
        CutShort,  // the terminal took no more before a signal that ends the program, or in the time given
    };
    // A terminal that takes nothing (its reader stopped, a connection
    // stuck) is waited on together with the signals: one that ends the
    // program cuts the write short. With `giveUpAt` the write waits until
    // then instead, whatever the signals. After a failure nothing is written.
    Written write(std::string_view bytes, std::optional<Clock::time_point> giveUpAt = std::nullopt);
    // The way out of a signal: the screen if the terminal takes it, then
    // what restores the terminal, never waiting long on a terminal that
    // takes nothing.
    void writeOnTheWayOut(const std::string& screen, const std::string& restore);
    // Why the screen could not be shown, once a write has failed.
    std::optional<std::string> failure() const;
    // Whether the output is a terminal.
    bool toTerminal() const { return toTerminal_; }

private:
    bool toTerminal_;
    int original_;
    int out_;
    std::atomic<bool> stuck_ = false;  // a write was cut short: the terminal has not taken what it was sent
    std::atomic<int> errno_ = 0;
    std::mutex writing_;
};

}  // namespace rvt
