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

// The ends the terminal gives.
inline ProgramEnd keyboardInputEnded() { return ProgramEnd("the keyboard input has ended"); }
inline ProgramEnd keyboardUnreadable(const std::string& reason) {
    return ProgramEnd("the keyboard cannot be read: " + reason);
}
inline ProgramEnd screenNotShown(const std::string& reason) {
    return ProgramEnd("the screen cannot be shown: " + reason, ProgramEnd::Screen::Lost);
}

}  // namespace rvt
