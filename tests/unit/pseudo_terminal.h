// A terminal for the tests that run the terminal device, or a whole
// program's frame, in the test's own process: a pseudo-terminal pair whose
// terminal side the test holds (it types the keys, sets the window's size
// and reads what was written), the settings of an xterm, a clock the test
// moves, and screens with a line of text.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keydecoder.h"
#include "console/settings.h"
#include "console/terminal.h"

namespace rvt::test {

// A pseudo-terminal of 25 x 80 in the mode a shell hands a program.
class PseudoTerminal {
public:
    PseudoTerminal() {
        termios mode{};
        cfmakeraw(&mode);
        mode.c_iflag = ICRNL | IXON;
        mode.c_oflag = OPOST | ONLCR;
        mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
        mode.c_cflag |= CS8 | CREAD;
        mode.c_cc[VINTR] = 3;
        mode.c_cc[VSUSP] = 26;
        mode.c_cc[VMIN] = 1;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&terminal_, &program_, nullptr, &mode, &size) != 0) throw std::runtime_error("openpty");
        fcntl(terminal_, F_SETFL, O_NONBLOCK);
    }
    ~PseudoTerminal() {
        close(terminal_);
        close(program_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int programSide() const { return program_; }
    void type(const std::string& keys) const { ASSERT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size())); }
    void resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(terminal_, TIOCSWINSZ, &size);
    }
    // What the device wrote since the last call.
    std::string written() const {
        std::string out;
        char buffer[4096];
        while (poll(std::array<pollfd, 1>{{{terminal_, POLLIN, 0}}}.data(), 1, 20) > 0) {
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // What the device wrote until `text` came among it, or the time ran out.
    std::string writtenUntil(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::string out;
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) out += written();
        return out;
    }
    termios mode() const {
        termios t{};
        tcgetattr(program_, &t);
        return t;
    }
    // The mode as another program left it.
    void setMode(const termios& mode) const { tcsetattr(program_, TCSANOW, &mode); }
    bool lineMode() const { return (mode().c_lflag & ICANON) != 0; }

private:
    int terminal_ = -1;
    int program_ = -1;
};

// The settings of a terminal that TERM names, in UTF-8 and silent.
inline Settings settingsForTerm(const char* term) {
    Settings s = settingsFrom([term](const char* name) -> const char* {
        return std::string_view(name) == "TERM" ? term : nullptr;
    }, kEverySetting);
    s.locale = LocaleCharacters{};  // UTF-8, whatever the tests' own locale
    s.speaker.sound = SoundSetting::Off;
    return s;
}

inline Settings xtermSettings() { return settingsForTerm("xterm-256color"); }

// A clock that stands still until the test moves it on.
struct TestClock {
    KeyDecoder::Clock::time_point now = KeyDecoder::Clock::now();
    KeyClock clock() {
        return [this] { return now; };
    }
};

inline ConsoleState screenWithText(const std::string& text, int row) {
    ConsoleState s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t cell = static_cast<std::size_t>(row - 1) * kColumns + i;
        s.cells[2 * cell] = static_cast<std::uint8_t>(text[i]);
        s.cells[2 * cell + 1] = 0x07;
        s.owned[cell] = true;
    }
    return s;
}

}  // namespace rvt::test
