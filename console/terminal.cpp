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

#include "terminfo.h"

namespace rvt {

namespace {

// What the signal handlers need, set up before any handler is installed.
int gSignalPipe[2] = {-1, -1};
// Set by a handler: a signal waits in the pipe. Looked at before each key, so
// that a run of keys already read is no reason to leave a signal waiting.
volatile sig_atomic_t gSignalWaiting = 0;
termios gRestoreMode{};
bool gHaveRestoreMode = false;
// What hands the terminal back after a crash, from its description.
char gCrashRestore[256];
std::size_t gCrashRestoreLength = 0;

void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    gSignalWaiting = 1;
    if (gSignalPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onCrash(int signalNumber) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, gCrashRestore, gCrashRestoreLength);
    if (gHaveRestoreMode) tcsetattr(STDIN_FILENO, TCSANOW, &gRestoreMode);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

void installHandlers() {
    if (gSignalPipe[0] < 0) {
        if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::runtime_error(std::string("cannot set up signal handling: ") + std::strerror(errno));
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

// The window's size as the terminal reports it: columns, rows.
std::optional<std::pair<int, int>> windowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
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
bool takesWindowSizeRequest(const TerminalDescription& terminal) {
    return terminal.xtermLike && std::getenv("TMUX") == nullptr && std::getenv("STY") == nullptr;
}

}  // namespace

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

ColourMode colourModeFromEnvironment() {
    const char* colourTerm = std::getenv("COLORTERM");
    const bool askedFor24Bit =
        colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    // GNU screen (which names its session in STY) passes on the COLORTERM of
    // the terminal it runs in, but shows no 24-bit colour itself: every cell
    // would come out in the terminal's own colours.
    const bool insideGnuScreen = std::getenv("STY") != nullptr;
    return askedFor24Bit && !insideGnuScreen ? ColourMode::TrueColour : ColourMode::Ansi16;
}

TerminalDevice::TerminalDevice(ColourMode mode, std::optional<termios> modeToRestore)
    : original_(modeToRestore) {
    inputIsTerminal_ = isatty(STDIN_FILENO) == 1;
    outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
    const TerminalDescription& terminal = thisTerminal();
    if (outputIsTerminal_ && terminal.addressesCursor()) {
        addressable_ = true;
        renderer_ = std::make_unique<Renderer>(terminal, mode, localeCharacters());
    } else {
        renderer_ = std::make_unique<PlainRenderer>(localeCharacters());
    }
    // The bell rings on a terminal; a file or a pipe gets no control character.
    if (outputIsTerminal_) bell_ = expand(terminal.bellSignal);
}

TerminalDevice::~TerminalDevice() {
    speaker_.reset();
    if (raw_) restoreMode();
    if (started_) removeHandlers();
}

void TerminalDevice::start(const ConsoleState* shown) {
    if (addressable_) {
        auto size = windowSize();
        // A window one row short, the usual default, is asked once to grow.
        const bool oneRowShort = size && size->second == kRows - 1 && size->first >= kColumns;
        if (oneRowShort && takesWindowSizeRequest(thisTerminal())) {
            writeAll("\x1b[8;" + std::to_string(kRows) + ";" + std::to_string(size->first) + "t");
            for (int waited = 0; waited < kGrowWaitMs && tooSmall(size); waited += kGrowCheckMs) {
                poll(nullptr, 0, kGrowCheckMs);
                size = windowSize();
            }
        }
        if (tooSmall(size)) {
            throw TerminalTooSmall("this program needs a terminal of 80 x 25; this one is " + sizeText(*size) +
                                   ": make the window larger and start the program again");
        }
    }
    if (inputIsTerminal_ && !original_) {
        termios now{};
        if (tcgetattr(STDIN_FILENO, &now) == 0) original_ = now;
    }
    speaker_.emplace(SpeakerSettings::fromEnvironment(), makeAlsaOutput(),
                     [this](std::string_view bytes) { writeAll(bytes); }, bell_);
    if (original_) {
        gRestoreMode = *original_;
        gHaveRestoreMode = true;
    }
    const std::string restore = renderer_->restoreSequence() + (outputIsTerminal_ ? "\r\n" : "");
    gCrashRestoreLength = std::min(restore.size(), sizeof gCrashRestore);
    std::memcpy(gCrashRestore, restore.data(), gCrashRestoreLength);
    installHandlers();
    started_ = true;
    enterRawMode();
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
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalDevice::restoreMode() {
    if (raw_ && original_) tcsetattr(STDIN_FILENO, TCSANOW, &*original_);
    raw_ = false;
}

void TerminalDevice::writeAll(std::string_view bytes) {
    const std::lock_guard lock(writing_);
    // After a failed write nothing more can be shown.
    if (outputErrno_ != 0 || bytes.empty()) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 1000);
        } else {
            // A full device, a closed pipe (SIGPIPE is ignored while the
            // program runs, so that the terminal mode is restored), a
            // terminal that is gone.
            outputErrno_ = n < 0 ? errno : EIO;
            return;
        }
    }
}

std::optional<std::string> TerminalDevice::outputFailure() const {
    if (outputErrno_ == 0) return std::nullopt;
    return std::string(std::strerror(outputErrno_));
}

void TerminalDevice::checkOutput() const {
    if (outputErrno_ != 0) throw OutputFailed(std::strerror(outputErrno_));
}

void TerminalDevice::checkInputEnded() const {
    if (!inputEnded_ || (decoder_ && decoder_->pending())) return;
    if (inputErrno_ != 0) throw InputFailed(std::strerror(inputErrno_));
    throw InputEnded();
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
    if (unshown_ && last_ && !tooSmall_) writeAll(renderer_->render(*last_));
    unshown_ = false;
    // A tune that goes with this screen starts now: starting it takes no
    // time from the screen.
    if (tuneToStart_ && speaker_) speaker_->play(*tuneToStart_);
    tuneToStart_.reset();
    checkOutput();
}

KeyDecoder& TerminalDevice::keys() {
    if (!decoder_) decoder_.emplace(thisTerminalKeys());
    return *decoder_;
}

void TerminalDevice::takeOverKeys(std::string_view bytes) {
    if (!bytes.empty()) keys().feed(bytes, KeyDecoder::Clock::now());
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
    std::string out;
    if (last_ && !tooSmall_) out = renderer_->render(*last_);
    out += last_ ? renderer_->leaveSequence(*last_, true) : renderer_->restoreSequence();
    writeAll(out);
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
    const auto size = addressable_ ? windowSize() : std::nullopt;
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
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) handleSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        // One byte, or a block when a flood waits: a flood costs one read a
        // block, not one a key, and keys typed ahead stay queued.
        char buffer[kKeyBytesReadAtOnce];
        int waiting = 0;
        std::size_t wanted = 1;
        if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting >= kKeyFloodBytes) {
            wanted = std::min(sizeof buffer, static_cast<std::size_t>(waiting));
        }
        const ssize_t n = read(STDIN_FILENO, buffer, wanted);
        if (n > 0) {
            keys().feed(std::string_view(buffer, static_cast<std::size_t>(n)), KeyDecoder::Clock::now());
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
    auto key = keys().next(KeyDecoder::Clock::now());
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
                *deadline - KeyDecoder::Clock::now());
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
    writeAll(out);
    restoreMode();
}

bool TerminalDevice::leaveForReport(const ConsoleState& state) {
    stopTune();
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
    writeAll(out);
    restoreMode();
    return below && outputErrno_ == 0;
}

void TerminalDevice::reclaim() {
    installHandlers();
    started_ = true;
    enterRawMode();
}

void TerminalDevice::release(const ConsoleState& state) {
    stopTune();
    present(state);
    show();
    std::string out = renderer_->leaveSequence(state, false);
    writeAll(out);
    restoreMode();
    removeHandlers();
    started_ = false;
    checkOutput();
}

}  // namespace rvt
