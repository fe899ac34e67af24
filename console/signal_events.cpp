#include "signal_events.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "console/program_end.h"
#include "terminal_mode.h"

namespace rvt {

namespace {

// What the handlers need, set up before any handler is installed.
int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gSignalWaiting = 0;
// Set for a signal that ends the program: a write waiting on a terminal
// that takes nothing gives up, so that the signal is taken.
volatile sig_atomic_t gEndingSignalWaiting = 0;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
// Each of these, and SIGPIPE, has its disposition kept while the handlers live.
static_assert(std::size(kHandled) + std::size(kCrashes) + 1 == SignalHandlers::kSignalsTaken);

void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    gSignalWaiting = 1;
    for (int s : kEnding) {
        if (s == signalNumber) gEndingSignalWaiting = 1;
    }
    if (gSignalPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
    }
    errno = saved;
}

void onCrash(int signalNumber) {
    restoreAfterCrash();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void handleAsEvent(int signalNumber, struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, previous);
}

void setBlocked(int how, const int* signals, std::size_t count) {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < count; ++i) sigaddset(&set, signals[i]);
    sigprocmask(how, &set, nullptr);
}

}  // namespace

SignalHandlers::SignalHandlers() {
    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw ProgramEnd(std::string("cannot set up signal handling: ") + std::strerror(errno));
    }
    // Each signal's disposition as it was comes back from the call that
    // installs the handler, to be put back when these go.
    std::size_t taken = 0;
    for (int s : kHandled) handleAsEvent(s, &previous_[taken++]);
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : kCrashes) sigaction(s, &crash, &previous_[taken++]);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGPIPE, &ignored, &previous_[taken++]);
}

SignalHandlers::~SignalHandlers() {
    if (!restoredWhenGone_) return;
    std::size_t taken = 0;
    for (int s : kHandled) sigaction(s, &previous_[taken++], nullptr);
    for (int s : kCrashes) sigaction(s, &previous_[taken++], nullptr);
    sigaction(SIGPIPE, &previous_[taken++], nullptr);
}

int signalEventDescriptor() { return gSignalPipe[0]; }

bool signalEventWaiting() { return gSignalWaiting != 0; }

bool endingSignalWaiting() { return gEndingSignalWaiting != 0; }

std::vector<int> takeSignalEvents() {
    std::vector<int> signals;
    if (gSignalPipe[0] < 0) return signals;
    gSignalWaiting = 0;
    unsigned char bytes[32];
    ssize_t n;
    while ((n = read(gSignalPipe[0], bytes, sizeof bytes)) > 0) signals.insert(signals.end(), bytes, bytes + n);
    return signals;
}

void blockHandledSignals() { setBlocked(SIG_BLOCK, kHandled, std::size(kHandled)); }

void letHandledSignalsThrough() { setBlocked(SIG_UNBLOCK, kHandled, std::size(kHandled)); }

void endBySignal(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    setBlocked(SIG_UNBLOCK, &signalNumber, 1);
    raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

void stopAsSuspended() {
    signal(SIGTSTP, SIG_DFL);
    const int suspend = SIGTSTP;
    setBlocked(SIG_UNBLOCK, &suspend, 1);
    raise(SIGTSTP);
    // Continued.
    handleAsEvent(SIGTSTP);
}

}  // namespace rvt
