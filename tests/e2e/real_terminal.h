// Runs a program inside a real terminal multiplexer, tmux or GNU screen, and
// reads back what a person looking at it would see: a tmux client attached
// in a pseudo-terminal, decoded by the terminal emulator of PtySession. GNU
// screen runs inside a tmux pane, as it would inside any terminal window.
//
// Each terminal gets a server of its own: a private socket in a temporary
// directory, no configuration file, a fixed size (80 x 25 unless told), and the TERM
// that the terminal itself sets for the programs inside it. The server ends
// with the object.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace rvt::test {

enum class Multiplexer { Tmux, GnuScreen };

struct RealTerminalKind {
    const char* name;  // for the names of tests
    Multiplexer multiplexer;
    // TERM inside: for tmux, what it sets by itself; for GNU screen, its own
    // default or what its configuration file's "term" sets.
    const char* term;
};

// For the reports of tests.
void PrintTo(const RealTerminalKind& kind, std::ostream* out);

struct RealRunOptions {
    std::string directory;                           // working directory of the program
    std::map<std::string, std::string> environment;  // set for the program
    std::string drawnBefore;                         // bytes the shell wrote before it started
    int columns = 80;                                // the window's size
    int rows = 25;
};

class RealTerminal {
public:
    RealTerminal(const RealTerminalKind& kind, const std::vector<std::string>& argv, const RealRunOptions& options = {});
    ~RealTerminal();
    RealTerminal(const RealTerminal&) = delete;
    RealTerminal& operator=(const RealTerminal&) = delete;

    // What the person sees.
    const VtermScreen& screen() const { return client_->screen(); }
    // Reads the terminal until the predicate holds or the time runs out.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
    // Reads the terminal until it has shown nothing new for `quiet`.
    void settle(std::chrono::milliseconds quiet = 300ms) { client_->settle(quiet); }
    // Types keys on the keyboard of the terminal the person sits at.
    void type(const std::string& keys) { client_->send(keys); }
    // Makes the terminal's window this large, as a person dragging its
    // corner does.
    void resizeWindow(int columns, int rows);
    // The program's exit status once it has ended, or nothing when it is
    // still running after the timeout.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = 20s);
    // The TERM the program was started with.
    std::string termInside() const;
    // The screen as rows of text, for reports.
    std::string screenText() const;

private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    RealTerminalKind kind_;
    TempDir dir_;
    std::unique_ptr<PtySession> client_;
};

}  // namespace rvt::test
