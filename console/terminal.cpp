#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>


namespace rvt {

namespace {

// What the signal handlers need, set up before any handler is installed.
int gSignalPipe[2] = {-1, -1};
// Set by a handler: a signal waits in the pipe. Looked at before each key, so
// that a run of keys already read is no reason to leave a signal waiting.
volatile sig_atomic_t gSignalWaiting = 0;
// The terminal's descriptors, for the crash handler.
int gCrashInput = STDIN_FILENO;
int gCrashOutput = STDOUT_FILENO;
// Set by a handler for a signal that ends the program: a write waiting on
// a terminal that takes nothing gives up, so that the signal is taken.
volatile sig_atomic_t gEndingSignalWaiting = 0;
termios gRestoreMode{};
bool gHaveRestoreMode = false;
// What hands the terminal back after a crash, from its description.
char gCrashRestore[256];
std::size_t gCrashRestoreLength = 0;

void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    gSignalWaiting = 1;
    if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP || signalNumber == SIGQUIT) {
        gEndingSignalWaiting = 1;
    }
    if (gSignalPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onCrash(int signalNumber) {
    [[maybe_unused]] ssize_t n = write(gCrashOutput, gCrashRestore, gCrashRestoreLength);
    if (gHaveRestoreMode) tcsetattr(gCrashInput, TCSANOW, &gRestoreMode);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

void installHandlers() {
    if (gSignalPipe[0] < 0) {
        if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw ProgramEnd(std::string("cannot set up signal handling: ") + std::strerror(errno));
        }
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kHandled) sigaction(s, &action, nullptr);
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : kCrashes) sigaction(s, &crash, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void removeHandlers() {
    for (int s : kHandled) signal(s, SIG_DFL);
    for (int s : kCrashes) signal(s, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

// The signals handled while the terminal is held, blocked or let through
// in this thread; a blocked one waits, also across an exec.
void blockHandledSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHandled) sigaddset(&set, s);
    sigprocmask(how, &set, nullptr);
}

// Whether the mode is the suite's: neither echo nor line mode.
bool inSuiteMode(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0; }

// The mode with line editing, echo and the usual translations back on, as
// a shell expects to find its terminal.
termios inLineMode(termios mode) {
    mode.c_iflag |= ICRNL | IXON | BRKINT;
    mode.c_oflag |= OPOST | ONLCR;
    mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    return mode;
}

// How often a write waiting on a terminal that takes nothing looks whether
// a signal has come that another thread received: often enough that the
// program ends well within a second, rarely enough to cost nothing.
constexpr int kStuckCheckMs = 50;
// How long the way out of a signal waits for the terminal to take the
// screen, and then what restores it.
constexpr auto kWayOutWait = std::chrono::milliseconds(300);

// The window's size as the terminal reports it: columns, rows.
std::optional<std::pair<int, int>> windowSize(int output) {
    winsize size{};
    if (ioctl(output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return std::pair<int, int>{size.ws_col, size.ws_row};
}

bool tooSmall(const std::optional<std::pair<int, int>>& size) {
    return size && (size->first < kColumns || size->second < kRows);
}

std::string sizeText(const std::pair<int, int>& size) {
    return std::to_string(size.first) + " x " + std::to_string(size.second);
}

// How long a terminal asked to grow is given to do it: a window manager
// answers within some tenths of a second, also over a remote connection.
constexpr int kGrowWaitMs = 1000;
constexpr int kGrowCheckMs = 10;

// xterm's window-size request (XTWINOPS 8: rows, columns) is asked only of a
// terminal whose entry says it follows xterm's extensions (XT), and not
// inside tmux or GNU screen, which keep their panes' sizes themselves.
bool takesWindowSizeRequest(const Settings& settings) {
    return settings.terminal.xtermLike && !settings.insideMultiplexer;
}

}  // namespace

bool leavesTerminalUsable(const termios& mode) {
    const tcflag_t size = mode.c_cflag & CSIZE;
    return cfgetospeed(&mode) != B0 && (mode.c_cflag & CREAD) != 0 && (mode.c_oflag & OPOST) != 0 &&
           (size == CS7 || size == CS8);
}

void handBackTerminalMode(const std::optional<termios>& modeBeforeTheChain) {
    termios now{};
    if (isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &now) == 0) {
        if (modeBeforeTheChain && leavesTerminalUsable(*modeBeforeTheChain)) {
            tcsetattr(STDIN_FILENO, TCSANOW, &*modeBeforeTheChain);
        } else if (inSuiteMode(now)) {
            const termios line = inLineMode(now);
            tcsetattr(STDIN_FILENO, TCSANOW, &line);
        }
    }
    blockHandledSignals(SIG_UNBLOCK);
}

bool openClosedStandardDescriptors() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        // The lowest free descriptor is this one, as the lower ones are open.
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return true;
}

TerminalDevice::TerminalDevice(const Settings& settings, std::optional<termios> modeToRestore,
                               TerminalDescriptors descriptors, KeyClock clock)
    : fds_(descriptors),
      clock_(std::move(clock)),
      speakerSettings_(settings.speaker),
      asksWindowToGrow_(takesWindowSizeRequest(settings)),
      keySource_(settings.keys),
      out_(descriptors.output) {
    inputIsTerminal_ = isatty(fds_.input) == 1;
    if (modeToRestore) {
        // The terminal comes in the suite's mode, and is given back in the
        // chain's mode on every way out, also when this program ends before
        // it has taken the terminal.
        raw_ = inputIsTerminal_;
        termios now{};
        if (leavesTerminalUsable(*modeToRestore)) {
            original_ = modeToRestore;
        } else if (inputIsTerminal_ && tcgetattr(fds_.input, &now) == 0) {
            original_ = inSuiteMode(now) ? inLineMode(now) : now;
        }
    }
    outputIsTerminal_ = isatty(fds_.output) == 1;
    if (outputIsTerminal_) {
        // A description of its own: O_NONBLOCK on the output descriptor would
        // change it for the shell and every other program that shares it.
        const std::string path = "/proc/self/fd/" + std::to_string(fds_.output);
        const int opened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0 && isatty(opened) == 1) {
            out_ = opened;
        } else if (opened >= 0) {
            close(opened);
        }
    }
    const TerminalDescription& terminal = settings.terminal;
    if (outputIsTerminal_ && terminal.addressesCursor()) {
        addressable_ = true;
        renderer_ = std::make_unique<Renderer>(terminal, settings.colourMode, settings.locale);
    } else {
        renderer_ = std::make_unique<PlainRenderer>(settings.locale);
    }
    // The bell rings on a terminal; a file or a pipe gets no control character.
    if (outputIsTerminal_) bell_ = expand(terminal.bellSignal);
}

TerminalDevice::~TerminalDevice() {
    speaker_.reset();
    if (raw_) restoreMode();
    if (started_) removeHandlers();
    if (out_ != fds_.output) close(out_);
}

void TerminalDevice::start(const ConsoleState* shown) {
    if (addressable_) {
        auto size = windowSize(fds_.output);
        // A window one row short, the usual default, is asked once to grow.
        const bool oneRowShort = size && size->second == kRows - 1 && size->first >= kColumns;
        if (oneRowShort && asksWindowToGrow_) {
            writeAll("\x1b[8;" + std::to_string(kRows) + ";" + std::to_string(size->first) + "t");
            for (int waited = 0; waited < kGrowWaitMs && tooSmall(size); waited += kGrowCheckMs) {
                poll(nullptr, 0, kGrowCheckMs);
                size = windowSize(fds_.output);
            }
        }
        if (tooSmall(size)) {
            throw ProgramEnd("this program needs a terminal of 80 x 25; this one is " + sizeText(*size) +
                                 ": make the window larger and start the program again",
                             ProgramEnd::Screen::Lost);
        }
    }
    termios found{};
    const bool foundMode = inputIsTerminal_ && tcgetattr(fds_.input, &found) == 0;
    if (foundMode && !original_) original_ = found;
    speaker_.emplace(speakerSettings_, makeAlsaOutput(),
                     [this](std::string_view bytes) { writeAll(bytes); }, bell_);
    if (original_) {
        gRestoreMode = *original_;
        gCrashInput = fds_.input;
        gHaveRestoreMode = true;
    }
    const std::string restore = renderer_->restoreSequence() + (outputIsTerminal_ ? "\r\n" : "");
    gCrashRestoreLength = std::min(restore.size(), sizeof gCrashRestore);
    std::memcpy(gCrashRestore, restore.data(), gCrashRestoreLength);
    gCrashOutput = fds_.output;
    installHandlers();
    started_ = true;
    enterRawMode();
    // Keys typed ahead under the shell's mode wait in the terminal's queue,
    // readable all at once now that line mode is off; the line discipline
    // turned an ENTER among them into a line feed as it received it.
    int waiting = 0;
    const bool crBecameLf = foundMode && (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0;
    if (crBecameLf && raw_ && ioctl(fds_.input, FIONREAD, &waiting) == 0) receivedAsLineFeeds_ = waiting;
    // Signals that came during the exec that started this program are
    // taken now, with the terminal held.
    blockHandledSignals(SIG_UNBLOCK);
    if (shown) renderer_->adopt(*shown);
}

void TerminalDevice::enterRawMode() {
    if (!inputIsTerminal_ || !original_) return;
    termios raw = *original_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before this point stay in the queue.
    if (tcsetattr(fds_.input, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalDevice::restoreMode() {
    if (raw_ && original_) tcsetattr(fds_.input, TCSANOW, &*original_);
    raw_ = false;
}

TerminalDevice::Written TerminalDevice::writeAll(std::string_view bytes,
                                                 std::optional<std::chrono::steady_clock::time_point> giveUpAt) {
    const std::lock_guard lock(writing_);
    // After a failed write nothing more can be shown.
    if (outputErrno_ != 0 || bytes.empty()) return Written::Whole;
    const auto givesUp = [&giveUpAt] {
        return giveUpAt ? std::chrono::steady_clock::now() >= *giveUpAt : gEndingSignalWaiting != 0;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The terminal takes no more for now: waited on, with a look at
            // the signals (a handler in this thread interrupts the wait).
            if (givesUp()) {
                outputStuck_ = true;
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
            outputErrno_ = n < 0 ? errno : EIO;
            return Written::Whole;
        }
    }
    return Written::Whole;
}

void TerminalDevice::writeOnTheWayOut(const std::string& screen, const std::string& restore) {
    if (!outputStuck_ &&
        writeAll(screen + restore, std::chrono::steady_clock::now() + kWayOutWait) == Written::Whole) {
        return;
    }
    // What the terminal has not taken is dropped, so that what restores it
    // finds room; on a terminal that takes nothing at all it is lost.
    if (isatty(out_) == 1) tcflush(out_, TCOFLUSH);
    outputStuck_ = false;
    writeAll(restore, std::chrono::steady_clock::now() + kWayOutWait);
}

std::optional<std::string> TerminalDevice::outputFailure() const {
    if (outputErrno_ == 0) return std::nullopt;
    return std::string(std::strerror(outputErrno_));
}

void TerminalDevice::checkOutput() const {
    if (outputErrno_ != 0) throw screenNotShown(std::strerror(outputErrno_));
}

void TerminalDevice::checkInputEnded() const {
    if (!inputEnded_ || (decoder_ && decoder_->pending())) return;
    if (inputErrno_ != 0) throw keyboardUnreadable(std::strerror(inputErrno_));
    throw keyboardInputEnded();
}

void TerminalDevice::present(const ConsoleState& state) {
    // Drawn when the program is about to wait (see show), so that a run of
    // keys already waiting is taken without drawing between them.
    last_ = &state;
    unshown_ = true;
    checkOutput();
}

void TerminalDevice::show() {
    if (!unshown_ && !tuneToStart_) return;
    const bool draw = unshown_;
    unshown_ = false;
    if (draw && last_ && !tooSmall_ && writeAll(renderer_->render(*last_)) == Written::CutShort) {
        // The terminal shows part of it: all of it is drawn again next time.
        renderer_->invalidate();
        unshown_ = true;
    }
    // A tune that goes with this screen starts now: starting it takes no
    // time from the screen.
    if (tuneToStart_ && speaker_) speaker_->play(*tuneToStart_);
    tuneToStart_.reset();
    checkOutput();
}

KeyDecoder& TerminalDevice::keys() {
    if (!decoder_) decoder_.emplace(keySource_());
    return *decoder_;
}

void TerminalDevice::takeOverKeys(std::string_view bytes) {
    if (!bytes.empty()) keys().feed(bytes, clock_());
}

std::string TerminalDevice::unreadKeys() const { return decoder_ ? std::string(decoder_->unread()) : std::string(); }

void TerminalDevice::sound(const Tune& tune) {
    if (tune.background) {
        tuneToStart_ = tune;
    } else if (speaker_) {
        speaker_->play(tune);
    }
}

void TerminalDevice::stopTune() {
    tuneToStart_.reset();
    if (speaker_) speaker_->stop();
}

void TerminalDevice::terminate(int signalNumber) {
    stopTune();
    // The screen as it stands, unless the window is too small for it.
    std::string screen;
    if (last_ && !tooSmall_) screen = renderer_->render(*last_);
    writeOnTheWayOut(screen, last_ ? renderer_->leaveSequence(*last_, true) : renderer_->restoreSequence());
    restoreMode();
    removeHandlers();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

void TerminalDevice::handleSignals() {
    if (gSignalPipe[0] < 0) return;
    gSignalWaiting = 0;
    unsigned char signals[32];
    ssize_t n;
    while ((n = read(gSignalPipe[0], signals, sizeof signals)) > 0) {
        for (ssize_t k = 0; k < n; ++k) {
            const int s = signals[k];
            if (s == SIGWINCH) {
                followWindowSize();
                unshown_ = true;
            } else if (s == SIGTSTP) {
                if (last_) writeAll(renderer_->leaveSequence(*last_, true));
                restoreMode();
                signal(SIGTSTP, SIG_DFL);
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGTSTP);
                sigprocmask(SIG_UNBLOCK, &set, nullptr);
                raise(SIGTSTP);
                // Resumed.
                struct sigaction action {};
                action.sa_handler = onSignal;
                sigemptyset(&action.sa_mask);
                sigaction(SIGTSTP, &action, nullptr);
                enterRawMode();
                renderer_->invalidate();
                unshown_ = true;
                resumed_ = true;  // the SIGCONT that woke us asks for nothing more
            } else if (s == SIGCONT) {
                if (!resumed_) {
                    enterRawMode();
                    renderer_->invalidate();
                    unshown_ = true;
                }
                resumed_ = false;
            } else {
                terminate(s);
            }
        }
    }
}

void TerminalDevice::followWindowSize() {
    const auto size = addressable_ ? windowSize(fds_.output) : std::nullopt;
    if (tooSmall(size)) {
        // A notice in place of a half-drawn screen, until the window is
        // large enough again.
        tooSmall_ = true;
        writeAll(renderer_->notice("The window is " + sizeText(*size) + "; this program needs 80 x 25: make it larger.",
                                   size->first));
    } else {
        tooSmall_ = false;
    }
    renderer_->invalidate();
}

bool TerminalDevice::readInput(int timeoutMs) {
    if (inputEnded_) return false;
    pollfd fds[2] = {{fds_.input, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) handleSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        // One byte, or a block when a flood waits: a flood costs one read a
        // block, not one a key, and keys typed ahead stay queued.
        char buffer[kKeyBytesReadAtOnce];
        int waiting = 0;
        std::size_t wanted = 1;
        if (ioctl(fds_.input, FIONREAD, &waiting) == 0 && waiting >= kKeyFloodBytes) {
            wanted = std::min(sizeof buffer, static_cast<std::size_t>(waiting));
        }
        const ssize_t n = read(fds_.input, buffer, wanted);
        for (ssize_t k = 0; k < n && receivedAsLineFeeds_ > 0; ++k, --receivedAsLineFeeds_) {
            if (buffer[k] == '\n') buffer[k] = '\r';
        }
        if (n > 0) {
            keys().feed(std::string_view(buffer, static_cast<std::size_t>(n)), clock_());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // A terminal that hung up (EIO) has ended like a closed pipe;
            // any other failure is reported with its reason.
            if (n < 0 && !(errno == EIO && inputIsTerminal_)) inputErrno_ = errno;
            inputEnded_ = true;
            keys().endOfInput();
        }
    }
    return true;
}

std::optional<Key> TerminalDevice::takeKey() {
    if (gSignalWaiting) handleSignals();
    checkOutput();
    auto key = keys().next(clock_());
    if (key && *key == kBreakKey) terminate(SIGINT);
    return key;
}

Key TerminalDevice::readKey() {
    for (;;) {
        if (auto key = takeKey()) return *key;
        checkInputEnded();
        // No whole key yet: what already waits is read without waiting.
        if (readInput(0)) continue;
        // Nothing waits: the screen is brought up to date once, and the
        // terminal is waited on, until a key comes or a pending ESC is due.
        show();
        int timeout = -1;
        if (auto deadline = keys().deadline()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - clock_());
            timeout = static_cast<int>(std::max<long long>(0, left.count()) + 1);
        }
        readInput(timeout);
    }
}

std::optional<Key> TerminalDevice::pollKey() {
    // Returns at once: a key that has come, or none.
    if (auto key = takeKey()) return key;
    checkInputEnded();
    if (readInput(0)) {
        if (auto key = takeKey()) return key;
        checkInputEnded();
    }
    show();
    return std::nullopt;
}

void TerminalDevice::leave(const ConsoleState& state) {
    stopTune();
    // A window too small keeps its notice: the screen would not fit.
    std::string out = tooSmall_ ? std::string() : renderer_->render(state);
    out += renderer_->leaveSequence(state, true);
    if (writeAll(out) == Written::CutShort) handleSignals();
    restoreMode();
}

bool TerminalDevice::leaveForReport(const ConsoleState& state, bool drawScreen) {
    stopTune();
    if (!drawScreen) {
        writeAll(renderer_->restoreSequence());
        restoreMode();
        return false;
    }
    if (tooSmall_) {
        // The window keeps its notice, as at the normal end: the screen
        // would not fit. The report goes on the line below the notice.
        writeAll(renderer_->restoreSequence() + "\r\n");
        restoreMode();
        return outputErrno_ == 0;
    }
    std::string out = renderer_->render(state);
    // The row below the lowest row drawn.
    int lowest = 0;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (state.owned[i]) lowest = static_cast<int>(i / kColumns) + 1;
    }
    const bool below = lowest > 0 && outputIsTerminal_;
    if (below) {
        ConsoleState end = state;
        end.row = lowest;
        end.column = 1;
        end.pendingWrap = false;
        end.cursorPlaced = true;
        out += renderer_->leaveSequence(end, true);
        out += "\r\n";  // a line end: the report starts on the row below
    } else {
        out += renderer_->leaveSequence(state, true);
    }
    if (writeAll(out) == Written::CutShort) handleSignals();
    restoreMode();
    return below && outputErrno_ == 0;
}

void TerminalDevice::reclaim() {
    installHandlers();
    started_ = true;
    enterRawMode();
    blockHandledSignals(SIG_UNBLOCK);
}

void TerminalDevice::release(const ConsoleState& state, LentMode mode) {
    stopTune();
    present(state);
    show();
    std::string out = renderer_->leaveSequence(state, false);
    // A signal that ends the program, taken before the exec would lose it.
    if (writeAll(out) == Written::CutShort || gEndingSignalWaiting) handleSignals();
    if (mode == LentMode::SuiteMode) {
        // Ctrl+C, a hang-up or a termination during the exec waits for the
        // next program, which gives the terminal back as it ends.
        blockHandledSignals(SIG_BLOCK);
    } else {
        restoreMode();
    }
    removeHandlers();
    started_ = false;
    checkOutput();
}

}  // namespace rvt
