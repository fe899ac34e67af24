// Signals as events: a handler writes each handled signal's number into a
// pipe, which the terminal device waits on together with the keys and reads
// when it is ready for them.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <vector>

namespace rvt {

// Whether a signal, coming while the program holds the terminal, ends it:
// every signal whose default action ends the process and that can be
// caught (signal(7): the "Term" and "Core" ones, the real-time signals
// among them), except the crashes, which the crash handler takes, and
// SIGPIPE, which the program ignores so that a closed output is a failed
// write it reports.
bool endsTheProgram(int signalNumber);

// The handlers installed for as long as this lives: every signal that
// ends the program, Ctrl+Z, resizes and continuing as events; a crash
// hands the terminal back (restoreAfterCrash) and then takes its course; a
// closed pipe is a failed write, not the end. When they go, each signal is
// handled again as it was before.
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

private:
    // How each signal was handled before, by its number, put back when
    // these go.
    std::array<struct sigaction, NSIG> previous_ = {};
    bool restoredWhenGone_ = true;
};

// The pipe's reading end, to wait on; -1 before any handler was installed.
int signalEventDescriptor();
// Whether a signal waits in the pipe: looked at before each key, so that a
// run of keys already read is no reason to leave a signal waiting.
bool signalEventWaiting();
// Whether a signal that ends the program has come and waits.
bool endingSignalWaiting();
// The signals that came, in order, read from the pipe.
std::vector<int> takeSignalEvents();

// The handled signals (those that end the program and the events) blocked
// in this thread: one that comes waits, also across an exec, for the next
// program to take it.
void blockHandledSignals();
void letHandledSignalsThrough();

// Ends the process by the signal, as it would have ended without a handler
// (its parent sees it ended by the signal; where the signal does not end
// it, exit status 128 + the signal's number). Called once the terminal has
// been handed back.
[[noreturn]] void endBySignal(int signalNumber);
// Stops the program as Ctrl+Z does; returns when it is continued, with the
// handler back in place.
void stopAsSuspended();

}  // namespace rvt
