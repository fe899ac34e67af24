#include "terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signal_events.h"

namespace rvt {

namespace {

// How often a write waiting on a terminal that takes nothing looks whether
// a signal has come that another thread received: often enough that the
// program ends well within a second, rarely enough to cost nothing.
constexpr int kStuckCheckMs = 50;
// How long the way out of a signal waits for the terminal to take the
// screen, and then what restores it.
constexpr auto kWayOutWait = std::chrono::milliseconds(300);

}  // namespace

TerminalOutput::TerminalOutput(int output) : toTerminal_(isatty(output) == 1), original_(output), out_(output) {
    if (!toTerminal_) return;
    // A description of its own: O_NONBLOCK on the output descriptor would
    // change it for the shell and every other program that shares it. The
    // descriptor's own link in /proc opens the very terminal it holds.
    const std::string path = "/proc/self/fd/" + std::to_string(output);
    const int opened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened >= 0) out_ = opened;
}

TerminalOutput::~TerminalOutput() {
    if (out_ != original_) close(out_);
}

TerminalOutput::Written TerminalOutput::write(std::string_view bytes, std::optional<Clock::time_point> giveUpAt) {
    const std::lock_guard lock(writing_);
    if (errno_ != 0 || bytes.empty()) return Written::Whole;
    const auto givesUp = [&giveUpAt] { return giveUpAt ? Clock::now() >= *giveUpAt : endingSignalWaiting(); };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The terminal takes no more for now: waited on, with a look at
            // the signals (a handler in this thread interrupts the wait).
            if (givesUp()) {
                stuck_ = true;
                return Written::CutShort;
            }
            if (errno != EINTR) {
                pollfd out{out_, POLLOUT, 0};
                poll(&out, 1, kStuckCheckMs);
            }
        } else {
            // A full device, a closed pipe (SIGPIPE is ignored while the
            // program runs, so that the terminal mode is restored), a
            // terminal that is gone.
            errno_ = n < 0 ? errno : EIO;
            return Written::Whole;
        }
    }
    return Written::Whole;
}

void TerminalOutput::writeOnTheWayOut(const std::string& screen, const std::string& restore) {
    if (!stuck_ && write(screen + restore, Clock::now() + kWayOutWait) == Written::Whole) return;
    // What the terminal has not taken is dropped, so that what restores it
    // finds room; on a terminal that takes nothing at all it is lost.
    if (toTerminal_) tcflush(out_, TCOFLUSH);
    stuck_ = false;
    write(restore, Clock::now() + kWayOutWait);
}

std::optional<std::string> TerminalOutput::failure() const {
    if (errno_ == 0) return std::nullopt;
    return std::string(std::strerror(errno_));
}

}  // namespace rvt
