// Signals as events: a handler writes each handled signal's number into a
// pipe, which the terminal device waits on together with the keys and reads
// when it is ready for them.
#pragma once

#include <signal.h>

#include <cstddef>
#include <vector>

namespace rvt {

// The handlers installed for as long as this lives: Ctrl+C, Ctrl+Z, resizes,
// continuing, termination and hang-up as events; a crash hands the terminal
// back (restoreAfterCrash) and then takes its course; a closed pipe is a
// failed write, not the end. When they go, each signal is handled again as
// it was before.
class SignalHandlers {
public:
    // A pipe that cannot be made ends the program (ProgramEnd).
    SignalHandlers();
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // The process ends once these go: they are left for its end to take
    // away, and none is put back (at an exec the kernel resets the caught
    // ones, but not the ignored SIGPIPE, so an exec still needs them gone).
    void leaveToTheProcessEnd() { restoredWhenGone_ = false; }

    // The signals whose handling these take over: the seven events, the
    // five crashes and SIGPIPE.
    static constexpr std::size_t kSignalsTaken = 13;

private:
    // How each was handled before, put back when these go.
    struct sigaction previous_[kSignalsTaken] = {};
    bool restoredWhenGone_ = true;
};

// The pipe's reading end, to wait on; -1 before any handler was installed.
int signalEventDescriptor();
// Whether a signal waits in the pipe: looked at before each key, so that a
// run of keys already read is no reason to leave a signal waiting.
bool signalEventWaiting();
// Whether a signal that ends the program (Ctrl+C, termination, hang-up,
// quit) has come and waits.
bool endingSignalWaiting();
// The signals that came, in order, read from the pipe.
std::vector<int> takeSignalEvents();

// The handled signals blocked in this thread: one that comes waits, also
// across an exec, for the next program to take it.
void blockHandledSignals();
void letHandledSignalsThrough();

// Ends the program by the signal, as it would have ended without a handler
// (exit status 128 + the signal's number).
[[noreturn]] void endBySignal(int signalNumber);
// Stops the program as Ctrl+Z does; returns when it is continued, with the
// handler back in place.
void stopAsSuspended();

}  // namespace rvt
