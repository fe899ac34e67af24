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

// The events that do not end the program: Ctrl+Z, continuing, a resize.
constexpr int kEvents[] = {SIGTSTP, SIGCONT, SIGWINCH};
// The signals whose default ends the process (signal(7)'s "Term" and
// "Core"), but the crashes and SIGPIPE, and but the real-time signals,
// which are numbered at run time.
constexpr int kEnding[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// A fault of the program's own, or one sent as if it were: the stack
// cannot be unwound from where it arose, so the handler hands the terminal
// back at once and lets the signal take its course.
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};

bool isRealTime(int signalNumber) { return signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX; }

// Calls `each` with every signal taken as an event: the ending ones and
// the others.
template <class Each>
void forEveryEvent(Each each) {
    for (int s : kEnding) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
    for (int s : kEvents) each(s);
}

void onSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    gSignalWaiting = 1;
    if (endsTheProgram(signalNumber)) gEndingSignalWaiting = 1;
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

void setBlocked(int how, const sigset_t& set) { sigprocmask(how, &set, nullptr); }

void setBlocked(int how, int signalNumber) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    setBlocked(how, set);
}

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    forEveryEvent([&set](int s) { sigaddset(&set, s); });
    return set;
}

}  // namespace

bool endsTheProgram(int signalNumber) {
    for (int s : kEnding) {
        if (s == signalNumber) return true;
    }
    return isRealTime(signalNumber);
}

SignalHandlers::SignalHandlers() {
    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw ProgramEnd(std::string("cannot set up signal handling: ") + std::strerror(errno));
    }
    // Each signal's disposition as it was comes back from the call that
    // installs the handler, to be put back when these go.
    forEveryEvent([this](int s) { handleAsEvent(s, &previous_[s]); });
    struct sigaction crash {};
    crash.sa_handler = onCrash;
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_RESETHAND;
    for (int s : kCrashes) sigaction(s, &crash, &previous_[s]);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGPIPE, &ignored, &previous_[SIGPIPE]);
}

SignalHandlers::~SignalHandlers() {
    if (!restoredWhenGone_) return;
    forEveryEvent([this](int s) { sigaction(s, &previous_[s], nullptr); });
    for (int s : kCrashes) sigaction(s, &previous_[s], nullptr);
    sigaction(SIGPIPE, &previous_[SIGPIPE], nullptr);
}

int signalEventDescriptor() { return gSignalPipe[0]; }

bool signalEventWaiting() { return gSignalWaiting != 0; }

bool endingSignalWaiting() { return gEndingSignalWaiting != 0; }

std::vector<int> takeSignalEvents() {
    std::vector<int> signals;
    if (gSignalPipe[0] < 0) return signals;
    gSignalWaiting = 0;
    gEndingSignalWaiting = 0;
    unsigned char bytes[32];
    ssize_t n;
    while ((n = read(gSignalPipe[0], bytes, sizeof bytes)) > 0) signals.insert(signals.end(), bytes, bytes + n);
    return signals;
}

void blockHandledSignals() { setBlocked(SIG_BLOCK, handledSignals()); }

void letHandledSignalsThrough() { setBlocked(SIG_UNBLOCK, handledSignals()); }

void endBySignal(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    setBlocked(SIG_UNBLOCK, signalNumber);
    raise(signalNumber);
    std::_Exit(128 + signalNumber);
}

void stopAsSuspended() {
    signal(SIGTSTP, SIG_DFL);
    setBlocked(SIG_UNBLOCK, SIGTSTP);
    raise(SIGTSTP);
    // Continued.
    handleAsEvent(SIGTSTP);
}

}  // namespace rvt
