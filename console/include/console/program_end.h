// How a program ends before its work is done, other than by a run-time
// error of its own: the keys ended or cannot be read, the
// screen cannot be shown, the terminal is too small, a setting is refused,
// the next program cannot be started, the record cannot be taken over.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace rvt {

class ProgramEnd : public std::exception {
public:
    // Whether the screen can still be drawn before the report: not when the
    // screen is what failed, or when it does not fit the terminal.
    enum class Screen { CanBeDrawn, Lost };

    explicit ProgramEnd(std::string report, Screen screen = Screen::CanBeDrawn, int exitStatus = 1)
        : report_(std::move(report)), screen_(screen), exitStatus_(exitStatus) {}

    // The one-line report, after the program's name.
    const std::string& report() const { return report_; }
    bool screenCanBeDrawn() const { return screen_ == Screen::CanBeDrawn; }
    int exitStatus() const { return exitStatus_; }
    const char* what() const noexcept override { return report_.c_str(); }

private:
    std::string report_;
    Screen screen_;
    int exitStatus_;
};

// The end of a program by a signal that ends the process (SIGTERM, a
// hang-up, Ctrl+C, and Ctrl+C read as a key where it is no signal): thrown
// where the terminal takes it, so that the program's stack unwinds to its
// frame, which hands the terminal back and then ends the process by the
// signal. Not a std::exception: no handler of a program's own failures
// takes it for one.
class SignalEnd {
public:
    explicit SignalEnd(int signalNumber) : signalNumber_(signalNumber) {}
    int signalNumber() const { return signalNumber_; }

private:
    int signalNumber_;
};

// The ends the terminal gives.
inline ProgramEnd keyboardInputEnded() { return ProgramEnd("the keyboard input has ended"); }
inline ProgramEnd keyboardUnreadable(const std::string& reason) {
    return ProgramEnd("the keyboard cannot be read: " + reason);
}
inline ProgramEnd screenNotShown(const std::string& reason) {
    return ProgramEnd("the screen cannot be shown: " + reason, ProgramEnd::Screen::Lost);
}

}  // namespace rvt
