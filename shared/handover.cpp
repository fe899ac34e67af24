#include "shared/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/record_transport.h"

namespace rvt {

namespace {

// Marks every descriptor above `last` to be closed on exec.
void closeOnExecAbove(int last) {
    if (close_range(static_cast<unsigned>(last) + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // A kernel without close_range: each open descriptor in turn.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int listing = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > last && fd != listing) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    closedir(dir);
}

// The argument vector of an exec: the program's path, then its tail.
std::vector<char*> argumentsOf(const std::string& path, const std::vector<std::string>& tail) {
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const auto& argument : tail) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

[[noreturn]] void execWithRecord(const std::string& name, const HandOver& handOver, TerminalHandOff& terminal,
                    const std::vector<std::string>& programPath, const std::vector<std::string>& tail) {
    char cwd[4096];
    const std::string currentDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
    using Kind = StartError::Kind;
    const auto cannotStart = [&name](const std::string& why, Kind kind) {
        return StartError("cannot start " + name + ": " + why, kind);
    };
    const FoundProgram found = findProgramFile(name, currentDirectory, ownDirectory(), programPath);
    if (found.path.empty()) {
        throw cannotStart(found.problem, found.missing == FoundProgram::Missing::NoFileMatches ? Kind::NotFound : Kind::CannotBeStarted);
    }

    // The record's file, closed on every way this comes back.
    struct RecordFile {
        const int fd = memfd_create("rvt-record", MFD_CLOEXEC);
        ~RecordFile() {
            if (fd >= 0) close(fd);
        }
    } record;
    const int fd = record.fd;
    if (fd < 0) throw cannotStart(std::strerror(errno), Kind::SystemFailed);
    if (!writeWhole(fd, encodeRecord(handOver))) throw cannotStart(std::strerror(errno), Kind::SystemFailed);

    terminal.release(nextProgramNamed(name));
    // The next program inherits the standard descriptors and the record,
    // and nothing else: whatever a sound system that hangs still holds open
    // (ALSA's descriptors are not closed on exec) is closed with the exec.
    closeOnExecAbove(STDERR_FILENO);
    // The record's descriptor is inherited by exactly this one exec.
    fcntl(fd, F_SETFD, 0);
    setenv(kHandOverVariable, std::to_string(fd).c_str(), 1);
    const std::vector<char*> argv = argumentsOf(found.path, tail);
    execv(found.path.c_str(), argv.data());
    const int e = errno;
    unsetenv(kHandOverVariable);
    terminal.reclaim();
    throw cannotStart(std::strerror(e), e == ENOMEM ? Kind::SystemFailed : Kind::CannotBeStarted);
}

NextProgram nextProgramNamed(const std::string& name) {
    const SuiteProgram* program = suiteProgramNamed(name);
    return program && program->screen == SuiteProgram::Screen::OfItsOwn ? NextProgram::OfTheSuite
                                                                         : NextProgram::Outside;
}

}  // namespace rvt
