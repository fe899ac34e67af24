#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pthread.h>
#include <signal.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rvt::test {

namespace {

constexpr uid_t kNobody = 65534;

// The last steps before the program starts: the record, the user.
void beforeExec(const SessionOptions& options) {
    if (options.handOver || options.handOverBytes) {
        const int fd = memfd_create("test-record", 0);
        const std::string bytes = options.handOver ? encodeRecord(*options.handOver) : *options.handOverBytes;
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(125);
        setenv("RVT_HANDOVER_FD", std::to_string(fd).c_str(), 1);
    }
    if (options.unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
    }
    for (const Redirection& r : options.redirections) {
        if (r.kind == Redirection::Closed) {
            close(r.descriptor);
            continue;
        }
        int fd = -1;
        if (r.kind == Redirection::File) {
            fd = open(r.path.c_str(), r.flags, 0600);
        } else if (r.kind == Redirection::SilentPipe) {
            // The writing end stays open across the exec, and nobody writes;
            // it is kept above the descriptors the redirections name.
            int ends[2];
            if (pipe(ends) != 0) _exit(123);
            if (fcntl(ends[1], F_DUPFD, 64) < 0) _exit(123);
            close(ends[1]);
            fd = ends[0];
        } else {
            int ends[2];
            if (pipe(ends) != 0) _exit(123);
            close(ends[0]);
            fd = ends[1];
        }
        if (fd < 0 || dup2(fd, r.descriptor) < 0) _exit(123);
        if (fd != r.descriptor) close(fd);
    }
}

// The mode of a freshly opened terminal, as a shell hands it to a program.
termios cookedMode() {
    termios t{};
    t.c_iflag = ICRNL | IXON | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | B38400;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 28;
    t.c_cc[VERASE] = 127;
    t.c_cc[VKILL] = 21;
    t.c_cc[VEOF] = 4;
    t.c_cc[VSUSP] = 26;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    t.c_cc[VMIN] = 1;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& givenArgv, const SessionOptions& options)
    : screen_(options.rows, options.columns) {
    if (options.defaultColours) screen_.setDefaultColours(options.defaultColours->first, options.defaultColours->second);
    std::vector<std::string> argv = givenArgv;
    if (options.unprivileged && geteuid() == 0) {
        // The build tree may not be open to other users: the program runs
        // from a copy that is.
        programCopy_ = std::make_unique<TempDir>();
        const std::string copy = programCopy_->file(std::filesystem::path(argv[0]).filename());
        std::filesystem::copy_file(argv[0], copy);
        chmod(copy.c_str(), 0755);
        argv[0] = copy;
    }
    termios mode = cookedMode();
    initial_ = mode;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int pipeFds[2] = {-1, -1};
    if (options.stdinFromPipe && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    int pidPipe[2] = {-1, -1};
    if (pipe(pidPipe) != 0) throw std::runtime_error("pipe");
    pid_ = forkpty(&master_, nullptr, &mode, &size);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
        if (options.stdinFromPipe) {
            dup2(pipeFds[0], STDIN_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        // A UTF-8 locale, as a user's terminal has it, unless a test sets another.
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("COLORTERM");
        unsetenv("NO_COLOR");
        // Not inside the tmux or GNU screen the tests may be run from.
        unsetenv("TMUX");
        unsetenv("STY");
        for (const char* name : {"RVT_HANDOVER_FD", "RVT_VIDEO_MODE", "RVT_RECORD_OUT", "RVT_SOUND"}) unsetenv(name);
        for (const auto& name : options.unset) unsetenv(name.c_str());
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        close(pidPipe[0]);
        pid_t program = getpid();
        if (options.withoutControllingTerminal || options.asShellJob) {
            // This process stands for the shell: the program runs as its
            // job in the foreground of the terminal, or in a session of its
            // own, without a controlling terminal (the terminal stays this
            // process's).
            const bool ownSession = options.withoutControllingTerminal;
            program = fork();
            if (program == 0) {
                if (ownSession) {
                    setsid();
                } else {
                    setpgid(0, 0);
                    ::signal(SIGTTOU, SIG_IGN);
                    tcsetpgrp(STDIN_FILENO, getpid());
                    ::signal(SIGTTOU, SIG_DFL);
                }
                close(pidPipe[1]);
                beforeExec(options);
                execv(args[0], args.data());
                _exit(127);
            }
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGQUIT, SIG_IGN);
            ::signal(SIGTSTP, SIG_IGN);
            if (!ownSession) {
                ::signal(SIGTTOU, SIG_IGN);
                setpgid(program, program);
                tcsetpgrp(STDIN_FILENO, program);
            }
            [[maybe_unused]] ssize_t n = write(pidPipe[1], &program, sizeof program);
            close(pidPipe[1]);
            // Like a shell: wait for the job (stopped jobs stay waited for)
            // and end with its status.
            int st = 0;
            while (waitpid(program, &st, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(st)) _exit(128 + WTERMSIG(st));
            _exit(WEXITSTATUS(st));
        }
        [[maybe_unused]] ssize_t n = write(pidPipe[1], &program, sizeof program);
        close(pidPipe[1]);
        beforeExec(options);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pidPipe[1]);
    if (read(pidPipe[0], &program_, sizeof program_) != sizeof program_) program_ = pid_;
    close(pidPipe[0]);
    if (options.stdinFromPipe) {
        close(pipeFds[0]);
        keyPipe_ = pipeFds[1];
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    // With asShellJob the program and its parent are two processes, so both are killed, but only
    // pid_ is our child and can be waited for.
    if (!status_ && pid_ > 0) {
        kill(program_, SIGKILL);
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }
    if (keyPipe_ >= 0) close(keyPipe_);
    if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& bytes) {
    const int fd = keyPipe_ >= 0 ? keyPipe_ : master_;
    // Keys for a program that has already ended (and closed its end of the
    // key pipe) are lost, as they would be for a user: the broken pipe must
    // not end the test. SIGPIPE is held back while writing and a pending
    // one taken away, so that the programs started later keep the default.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
    }
    // A zero time makes sigtimedwait look without waiting. The signal must be taken before the old
    // mask returns, or it would be delivered at that moment.
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void PtySession::closeInput() {
    if (keyPipe_ >= 0) close(keyPipe_);
    keyPipe_ = -1;
}

bool PtySession::pump(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        // The master does not block, so running out of output gives EAGAIN, and a closed program
        // side gives EIO; both end the loop.
        if (n <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(n));
        screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        any = true;
    }
    return any;
}

bool PtySession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (!pump(20)) running();
    }
    return true;
}

void PtySession::settle(std::chrono::milliseconds quiet) {
    auto last = std::chrono::steady_clock::now();
    const auto end = last + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (pump(10)) last = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - last >= quiet) return;
    }
}

bool PtySession::running() {
    if (status_) return false;
    int st = 0;
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // An exit with 3 gives 3 and a death by SIGKILL (9) gives 137. The shell-like parent
        // encodes its job's end the same way, so tests see one number in both cases.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        while (pump(0)) {
        }
        return false;
    }
    return true;
}

std::optional<int> PtySession::waitExit(std::chrono::milliseconds timeout) {
    waitFor([this] { return !running(); }, timeout);
    return status_;
}

void PtySession::signal(int signalNumber) { kill(program_, signalNumber); }

bool PtySession::stopped() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // In a line such as "42 (a) b) T 1" the name may hold brackets itself, so the last one counts,
    // and the state letter stands two places after it. An unreadable file leaves the line empty
    // and gives false.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

void PtySession::resize(int rows, int columns) {
    // What the program wrote before goes to the window at its old size; the
    // window then changes, and the program is told (SIGWINCH).
    while (pump(0)) {
    }
    // The emulator changes before the kernel's size, so that what the program draws on SIGWINCH
    // meets a window of the new size.
    screen_.resize(rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
}

termios PtySession::terminalMode() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

}  // namespace rvt::test
