#include "shared/handover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace rvt {

namespace {

// The most bytes one read asks for: a record in a file of the usual size
// (a few kilobytes) takes one.
constexpr std::size_t kLargestRead = 65536;

// Reads up to `limit` bytes from `offset` on (or from where the descriptor
// stands when `offset` is negative: a pipe or a device), appending them to
// `out`. The bytes are read into the string itself, so that no buffer
// besides is touched: first the `expected` bytes (the size of a file, the
// rest of a record that its header tells), then whatever more follows.
// False on a failure, with errno set.
bool readUpTo(int fd, std::size_t limit, std::size_t expected, off_t offset, std::string& out) {
    while (limit > 0) {
        // The bytes still expected; once they are in, whatever more follows.
        const std::size_t want = std::min({limit, expected > 0 ? expected : kLargestRead, kLargestRead});
        const std::size_t kept = out.size();
        out.resize(kept + want);
        const ssize_t n = offset < 0 ? read(fd, out.data() + kept, want) : pread(fd, out.data() + kept, want, offset);
        out.resize(kept + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        limit -= got;
        expected -= std::min(expected, got);
        if (offset >= 0) offset += n;
    }
    return true;
}

// Reads up to `limit` bytes of a stream from where it stands: all of them
// are expected.
bool readStreamUpTo(int fd, std::size_t limit, std::string& out) { return readUpTo(fd, limit, limit, -1, out); }

// How many more bytes follow on a stream, counted up to `limit` and dropped.
std::size_t countUpTo(int fd, std::size_t limit) {
    std::string dropped(std::min(limit, kLargestRead), '\0');
    std::size_t count = 0;
    while (count < limit) {
        const ssize_t n = read(fd, dropped.data(), std::min(limit - count, dropped.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
    }
    return count;
}

// The bytes of the record on the descriptor, never more than the longest
// record: the size of a file is checked before anything is read, and a
// stream (a pipe, a device) is read only as far as its header says, so that
// no more than the limit is read and held.
std::string readRecordBytes(int fd, const std::string& name) {
    const std::size_t limit = longestRecordSize();
    const auto tooLarge = [&] {
        return RecordError("the record on descriptor " + name + " is too large: it may hold at most " +
                           std::to_string(limit) + " bytes");
    };
    const auto failed = [&] {
        return RecordError("the record cannot be read from descriptor " + name + ": " + std::strerror(errno));
    };
    struct stat info {};
    if (fstat(fd, &info) != 0) throw failed();
    std::string bytes;
    if (S_ISREG(info.st_mode)) {
        if (static_cast<std::uintmax_t>(info.st_size) > limit) throw tooLarge();
        // Read to its end, which one byte more than its size finds.
        if (!readUpTo(fd, limit + 1, static_cast<std::size_t>(info.st_size) + 1, 0, bytes)) throw failed();
        if (bytes.size() > limit) throw tooLarge();  // it grew meanwhile
        return bytes;
    }
    // The header tells the size of the whole record.
    constexpr std::size_t kKept = 64;
    if (!readStreamUpTo(fd, kRecordHeaderSize, bytes)) throw failed();
    const auto total = recordSizeOf(bytes);
    if (!total) {
        // Not a record: the first bytes tell the decoder why; the rest is
        // counted only to tell an endless stream from a short one.
        if (!readStreamUpTo(fd, kKept - bytes.size(), bytes)) throw failed();
        if (bytes.size() == kKept && bytes.size() + countUpTo(fd, limit + 1 - bytes.size()) > limit) throw tooLarge();
        return bytes;
    }
    if (*total > limit) throw tooLarge();
    // One byte more than the record: bytes left over are a damaged record.
    if (!readStreamUpTo(fd, *total + 1 - bytes.size(), bytes)) throw failed();
    return bytes;
}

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

bool writeWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::unique_ptr<HandOver> receiveHandOver(const std::optional<std::string>& descriptor) {
    if (!descriptor) return nullptr;
    const std::string& text = *descriptor;
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw RecordError(std::string(kHandOverVariable) + " does not name a descriptor");
    }
    const int fd = std::atoi(text.c_str());
    if (fd <= STDERR_FILENO) throw RecordError(std::string(kHandOverVariable) + " names a standard descriptor");
    std::string bytes;
    try {
        bytes = readRecordBytes(fd, text);
    } catch (const RecordError&) {
        close(fd);
        throw;
    }
    close(fd);
    if (bytes.empty()) throw RecordError("descriptor " + text + " holds no record");
    return std::make_unique<HandOver>(decodeRecord(bytes));
}

void execWithRecord(const std::string& name, const HandOver& handOver, TerminalHandOff& terminal,
                    const std::vector<std::string>& programPath, const std::vector<std::string>& tail) {
    char cwd[4096];
    const std::string currentDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
    const FoundProgram found = findProgramFile(name, currentDirectory, ownDirectory(), programPath);
    if (found.path.empty()) throw ProgramEnd("cannot start " + name + ": " + found.problem);

    const int fd = memfd_create("rvt-record", MFD_CLOEXEC);
    if (fd < 0) throw ProgramEnd("cannot start " + name + ": " + std::strerror(errno));
    if (!writeWhole(fd, encodeRecord(handOver))) {
        const int e = errno;
        close(fd);
        throw ProgramEnd("cannot start " + name + ": " + std::strerror(e));
    }

    try {
        terminal.release(nextProgramNamed(name));
    } catch (...) {
        close(fd);
        throw;
    }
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
    close(fd);
    terminal.reclaim();
    throw ProgramEnd("cannot start " + name + ": " + std::strerror(e));
}

NextProgram nextProgramNamed(const std::string& name) {
    const SuiteProgram* program = suiteProgramNamed(name);
    return program && program->screen == SuiteProgram::Screen::OfItsOwn ? NextProgram::OfTheSuite
                                                                         : NextProgram::Outside;
}

std::string commandLineTailOf(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace rvt
