// Runs a program under a pseudo-terminal, as a user's terminal would, and
// decodes what it writes with a terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/record_codec.h"
#include "temp_dir.h"
#include "test_dates.h"
#include "vterm_screen.h"

namespace rvt::test {

using namespace std::chrono_literals;

// A standard descriptor of the program set up otherwise than on the terminal.
struct Redirection {
    enum Kind {
        Closed,      // not open at all
        File,        // `path` opened with `flags`
        UnreadPipe,  // the writing end of a pipe whose reading end is closed
        SilentPipe,  // the reading end of a pipe that the program itself holds open and never writes
    };
    int descriptor;
    Kind kind;
    std::string path = {};
    int flags = 0;
};

struct SessionOptions {
    int rows = 25;
    int columns = 80;
    std::string directory;                       // working directory; empty: unchanged
    std::map<std::string, std::string> environment;  // set for the program
    std::vector<std::string> unset;              // removed from its environment
    bool stdinFromPipe = false;                  // keys through a pipe instead of the terminal
    // Run the program as a job-control shell does: in a process group of its
    // own, in the terminal's foreground, with a parent in the same session.
    bool asShellJob = true;
    // Run the program in a session of its own, without a controlling
    // terminal, as `setsid` starts it (in place of asShellJob): the
    // terminal sends no signal for a key it is typed.
    bool withoutControllingTerminal = false;
    // Run as an unprivileged user when the tests run as root, so that
    // permission bits hold for the program.
    bool unprivileged = false;
    // A record handed to the program, as a program of the chain would.
    std::optional<HandOver> handOver;
    // Raw bytes handed over in place of a record (damaged ones, say).
    std::optional<std::string> handOverBytes;
    // Applied last of all before the program starts.
    std::vector<Redirection> redirections;
    // The terminal's own colours (its theme), foreground and background as
    // 24-bit values; unset: light grey on black.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> defaultColours;
};

class PtySession {
public:
    PtySession(const std::vector<std::string>& argv, const SessionOptions& options = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Types keys (through the terminal, or the pipe).
    void send(const std::string& bytes);
    // Closes the key pipe (stdinFromPipe only).
    void closeInput();
    // Reads output until the predicate holds or the time runs out.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // Reads output until nothing has come for `quiet`.
    void settle(std::chrono::milliseconds quiet = 200ms);
    // Waits for the program to end: its exit status, 128 + signal when
    // killed, or nothing when it is still running after the timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 5s);
    bool running();
    // Whether the program is stopped (by SIGTSTP, say), as a shell sees it.
    bool stopped() const;
    void signal(int signalNumber);
    void resize(int rows, int columns);

    const VtermScreen& screen() const { return screen_; }
    // Makes the emulator show something before the program's output is read,
    // as if another program had drawn it.
    void drawnBefore(const std::string& bytes) { screen_.feed(bytes); }
    const std::string& output() const { return output_; }
    // The terminal's mode as the line discipline has it now.
    termios terminalMode() const;
    // The mode the terminal had when the program was started.
    const termios& initialMode() const { return initial_; }
    pid_t pid() const { return program_; }

private:
    bool pump(int timeoutMs);

    VtermScreen screen_;
    int master_ = -1;
    int keyPipe_ = -1;
    pid_t pid_ = -1;      // our child: the program, or the shell-like parent
    pid_t program_ = -1;  // the program itself
    std::optional<int> status_;
    std::string output_;
    termios initial_{};
    std::unique_ptr<TempDir> programCopy_;
};

}  // namespace rvt::test
