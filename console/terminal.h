// The console on a real terminal: raw keyboard, signals, output in one
// write per flush, and the terminal handed back on every way out.
#pragma once

#include <termios.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "console.h"
#include "keydecoder.h"
#include "renderer.h"

namespace rvt {

// The keyboard input has ended (pipe closed, terminal hung up).
class InputEnded : public std::runtime_error {
public:
    InputEnded() : std::runtime_error("the keyboard input has ended") {}
};

// The terminal is too small for the 25 x 80 screen.
class TerminalTooSmall : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour mode from the environment: COLORTERM truecolor or 24bit selects
// 24-bit colour, otherwise the sixteen ANSI colours.
ColourMode colourModeFromEnvironment();

class TerminalDevice final : public ConsoleDevice {
public:
    // Input from descriptor 0, output to descriptor 1. `chainOriginal` is
    // the terminal mode from before the chain's first program, if this
    // program was started by another one.
    TerminalDevice(ColourMode mode, std::optional<termios> chainOriginal);
    ~TerminalDevice() override;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // Checks the size, takes the keyboard into raw mode, installs the signal
    // handlers. `handed` is the screen a previous program left.
    void start(const ConsoleState* handed);

    void present(ConsoleState& state) override;
    std::string readKey() override;
    std::string pollKey() override;
    void sound(const Tune& tune) override;

    // The normal end: screen flushed, cursor shown, terminal mode restored.
    void leave(const ConsoleState& state);
    // Just before exec: screen flushed, colours reset, terminal mode
    // restored; the cursor stays as the program left it.
    void leaveForExec(ConsoleState& state);
    // Takes the terminal again after an exec that failed.
    void resumeAfterFailedExec();
    // The mode to restore when the chain ends.
    std::optional<termios> chainOriginal() const { return original_; }

private:
    void writeAll(const std::string& bytes);
    void enterRawMode();
    void restoreMode();
    void handleSignals();
    void readInput(int timeoutMs);
    std::optional<Key> takeKey();
    [[noreturn]] void terminate(int signalNumber);

    Renderer renderer_;
    KeyDecoder decoder_;
    std::optional<termios> original_;
    bool inputIsTerminal_ = false;
    bool outputIsTerminal_ = false;
    bool raw_ = false;
    bool inputEnded_ = false;
    bool started_ = false;
    bool resumed_ = false;
    int emptyPolls_ = 0;
    std::string pendingOutput_;
    ConsoleState* last_ = nullptr;
};

}  // namespace rvt
