#include "real_terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace rvt::test {

namespace {

// The program's full name from the directories of PATH; empty when absent.
std::string inPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry is skipped. With "/a::/b" the pieces are 0 to 2, 3 to 3 (skipped) and 4
        // to 6; start then becomes 7, past the length of 6, and the loop ends.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A text as one word for sh, whatever it holds.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    // A quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    // An empty text still gives a word, ''.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What sets the clock of this test's processes, from its environment:
// libfaketime's preload and settings (scripts/e2e-across-midnight), which
// the multiplexer's server passes on to the program in its pane, so that
// the program reads the clock the test reads.
std::vector<std::string> theClocksSettings() {
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view setting(*e);
        if (setting.starts_with("LD_PRELOAD=") || setting.starts_with("FAKETIME")) settings.emplace_back(setting);
    }
    return settings;
}

// Runs a tool to its end with exactly this environment; its standard output.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int* status = nullptr) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = environment;
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the writing end must be closed before reading, or read would wait for an end of
    // file that cannot come.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int st = 0;
    // The tool is waited for only after its output is read to the end, since one that fills the
    // pipe would otherwise block for good.
    if (spawned == 0) waitpid(pid, &st, 0);
    if (status) *status = spawned == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return text;
}

constexpr const char* kSession = "rvt";
// Keeps the pane, and what the program left on it, after the program ends.
constexpr const char* kKeepThePane = "exec sleep 600";

}  // namespace

// GoogleTest finds this function through the argument's namespace and uses it to print a test's
// parameter.
void PrintTo(const RealTerminalKind& kind, std::ostream* out) { *out << kind.name << " (TERM=" << kind.term << ")"; }

std::string RealTerminal::tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {inPath("tmux"), "-S", dir_.file("tmux"), "-f", "/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                            "HOME=" + dir_.path(), "LC_ALL=C.UTF-8"};
    const std::vector<std::string> clock = theClocksSettings();
    environment.insert(environment.end(), clock.begin(), clock.end());
    return run(argv, environment);
}

RealTerminal::RealTerminal(const RealTerminalKind& kind, const std::vector<std::string>& argv,
                           const RealRunOptions& options)
    : kind_(kind) {
    if (inPath("tmux").empty() || (kind.multiplexer == Multiplexer::GnuScreen && inPath("screen").empty())) {
        throw std::runtime_error("tmux and GNU screen must be installed");
    }

    // The program's start, as a shell would run it: what the shell wrote
    // before, the program, and its exit status kept for the test.
    std::string script = "unset COLORTERM NO_COLOR\n";
    script += "printf '%s\\n' \"$TERM\" > " + shellWord(dir_.file("term")) + "\n";
    script += "cd " + shellWord(options.directory.empty() ? dir_.path() : options.directory) + " || exit 126\n";
    if (!options.drawnBefore.empty()) {
        dir_.write("before", options.drawnBefore);
        script += "cat " + shellWord(dir_.file("before")) + "\n";
    }
    for (const auto& [name, value] : options.environment) script += "export " + name + "=" + shellWord(value) + "\n";
    for (const auto& a : argv) script += shellWord(a) + " ";
    // The status appears under its final name by a rename, so waitExit cannot find the file while
    // it is still empty. The echo must directly follow the program, or $? would belong to another
    // command.
    script += "\necho $? > " + shellWord(dir_.file("status.part")) + " && mv " + shellWord(dir_.file("status.part")) +
              " " + shellWord(dir_.file("status")) + "\n";
    script += std::string(kKeepThePane) + "\n";
    dir_.write("run.sh", script);

    std::string paneCommand = dir_.file("run.sh");
    if (kind.multiplexer == Multiplexer::GnuScreen) {
        // No system or user configuration: only what makes the session a
        // plain one that ends with its terminal.
        dir_.write("screenrc", std::string("startup_message off\nautodetach off\nterm ") + kind.term + "\n");
        std::filesystem::create_directory(dir_.file("screens"));
        // GNU screen refuses a socket directory that other users can enter.
        chmod(dir_.file("screens").c_str(), 0700);
        dir_.write("screen.sh", "export SCREENDIR=" + shellWord(dir_.file("screens")) + " SYSSCREENRC=/dev/null\nexec " +
                                    shellWord(inPath("screen")) + " -c " + shellWord(dir_.file("screenrc")) + " -S " +
                                    kSession + " sh " + shellWord(dir_.file("run.sh")) + "\n");
        paneCommand = dir_.file("screen.sh");
    }

    // The server, with a pane that waits for the client.
    tmux({"new-session", "-d", "-s", kSession, "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
          kKeepThePane, ";", "set-option", "-g", "status", "off"});
    // The client's terminal has the session's size, and with the status line off the pane fills
    // it, so rows and columns seen here are the program's own.
    client_ = std::make_unique<PtySession>(
        std::vector<std::string>{inPath("tmux"), "-u", "-S", dir_.file("tmux"), "attach-session", "-t", kSession},
        SessionOptions{.rows = options.rows,
                       .columns = options.columns,
                       .environment = {{"LC_ALL", "C.UTF-8"}, {"HOME", dir_.path()}},
                       .unset = {"TMUX"}});
    // list-clients prints one line for each client, so any output means that ours is attached.
    if (!client_->waitFor([&] { return !tmux({"list-clients", "-F", "attached"}).empty(); }, 20s)) {
        throw std::runtime_error("the tmux client did not attach");
    }
    // The program starts while the client watches, so that the person sees
    // the pane drawn as the program draws it.
    tmux({"respawn-pane", "-k", "-t", kSession, "sh", paneCommand});
}

RealTerminal::~RealTerminal() {
    // GNU screen keeps its session in a process apart from the pane, so it is told to quit through
    // its own socket directory while that still exists.
    if (kind_.multiplexer == Multiplexer::GnuScreen) {
        const char* path = std::getenv("PATH");
        run({inPath("screen"), "-S", kSession, "-X", "quit"},
            {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "SCREENDIR=" + dir_.file("screens")});
    }
    tmux({"kill-server"});
    client_.reset();
}

bool RealTerminal::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return client_->waitFor(done, timeout);
}

// Columns come first here, but rows come first in PtySession::resize.
void RealTerminal::resizeWindow(int columns, int rows) {
    // The person's terminal window, and the multiplexer's window in it.
    client_->resize(rows, columns);
    tmux({"resize-window", "-t", kSession, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::optional<int> RealTerminal::waitExit(std::chrono::milliseconds timeout) {
    if (!client_->waitFor([&] { return std::filesystem::exists(dir_.file("status")); }, timeout)) return std::nullopt;
    // The status file can appear before tmux has passed on the last drawing, so the client is read
    // until it falls quiet.
    client_->settle();
    return std::stoi(dir_.read("status"));
}

// The script writes this file just before the program starts, so ask only once the program has
// shown something.
std::string RealTerminal::termInside() const {
    std::string term = dir_.read("term");
    if (!term.empty() && term.back() == '\n') term.pop_back();
    return term;
}

std::string RealTerminal::screenText() const {
    std::string all;
    for (int r = 1; r <= screen().rows(); ++r) all += screen().rowText(r) + "\n";
    return all;
}

}  // namespace rvt::test
