#include "shared/record_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "shared/chain_settings.h"

namespace rvt {

namespace {

// The most bytes one read asks for: a record in a file of the usual size
// (a few kilobytes) takes one.
constexpr std::size_t kLargestRead = 65536;

using Clock = std::chrono::steady_clock;

// How a read of the record's bytes ended.
enum class ReadEnd {
    Whole,     // the bytes asked for, or all there were
    Failed,    // errno says why
    TimedOut,  // a stream gave no more before the deadline
};

// Waits until a stream has bytes (or its end) to read, up to the deadline;
// with the deadline past, looks once whether it has.
ReadEnd waitForBytes(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int wait = static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
        pollfd wanted{fd, POLLIN, 0};
        const int n = poll(&wanted, 1, wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadEnd::Failed;
        if (n > 0) return ReadEnd::Whole;
        if (wait == 0) return ReadEnd::TimedOut;
    }
}

// Reads up to `limit` bytes from `offset` on (or, when `offset` is
// negative, from where a stream stands, each read waiting no later than
// `deadline`), appending them to `out`. The bytes are read into the string
// itself, so that no buffer besides is touched: first the `expected` bytes
// (the size of a file, the rest of a record that its header tells), then
// whatever more follows.
ReadEnd readUpTo(int fd, std::size_t limit, std::size_t expected, off_t offset, Clock::time_point deadline,
                 std::string& out) {
    while (limit > 0) {
        if (offset < 0) {
            if (const ReadEnd waited = waitForBytes(fd, deadline); waited != ReadEnd::Whole) return waited;
        }
        // The bytes still expected; once they are in, whatever more follows.
        const std::size_t want = std::min({limit, expected > 0 ? expected : kLargestRead, kLargestRead});
        const std::size_t kept = out.size();
        out.resize(kept + want);
        const ssize_t n = offset < 0 ? read(fd, out.data() + kept, want) : pread(fd, out.data() + kept, want, offset);
        out.resize(kept + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadEnd::Failed;
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        limit -= got;
        expected -= std::min(expected, got);
        if (offset >= 0) offset += n;
    }
    return ReadEnd::Whole;
}

// How many more bytes follow on a stream, counted up to `limit` (or as
// many as come before the deadline) and dropped.
std::size_t countUpTo(int fd, std::size_t limit, Clock::time_point deadline) {
    std::string dropped(std::min(limit, kLargestRead), '\0');
    std::size_t count = 0;
    while (count < limit) {
        if (waitForBytes(fd, deadline) != ReadEnd::Whole) break;
        const ssize_t n = read(fd, dropped.data(), std::min(limit - count, dropped.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count += static_cast<std::size_t>(n);
    }
    return count;
}

// What a descriptor that is no file is, for a report.
const char* streamKindOf(const struct stat& info) {
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "a device";
}

std::string secondsIn(std::chrono::milliseconds limit) {
    const auto tenths = limit.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + (limit == std::chrono::seconds(1) ? " second" : " seconds");
}

// The bytes of the record on the descriptor, never more than the longest
// record: the size of a file is checked before anything is read, and a
// stream (a pipe, a socket, a device) is read only as far as its header
// says, and only until `arrivalLimit` has passed, so that no more than the
// limit is read and held and a stream that stays open and silent does not
// hold the program. A terminal carries no record and is not read: a read
// would take the keys typed at it.
std::string readRecordBytes(int fd, const std::string& name, std::chrono::milliseconds arrivalLimit) {
    using Kind = RecordError::Kind;
    const std::size_t limit = longestRecordSize();
    const auto tooLarge = [&] {
        return RecordError("the record on descriptor " + name + " is too large: it may hold at most " +
                           std::to_string(limit) + " bytes");
    };
    const auto failed = [&] {
        return RecordError("the record cannot be read from descriptor " + name + ": " + std::strerror(errno),
                           Kind::NoneCame);
    };
    struct stat info {};
    if (fstat(fd, &info) != 0) throw failed();
    std::string bytes;
    if (S_ISREG(info.st_mode)) {
        if (static_cast<std::uintmax_t>(info.st_size) > limit) throw tooLarge();
        // Read to its end, which one byte more than its size finds.
        if (readUpTo(fd, limit + 1, static_cast<std::size_t>(info.st_size) + 1, 0, {}, bytes) != ReadEnd::Whole) {
            throw failed();
        }
        if (bytes.size() > limit) throw tooLarge();  // it grew meanwhile
        return bytes;
    }
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        throw failed();
    }
    if (isatty(fd)) {
        throw RecordError("descriptor " + name + " is a terminal, which carries no record", Kind::NoneCame);
    }
    const Clock::time_point deadline = Clock::now() + arrivalLimit;
    const auto check = [&](ReadEnd end, std::size_t expected) {
        if (end == ReadEnd::Failed) throw failed();
        if (end != ReadEnd::TimedOut) return;
        const std::string what = std::string(streamKindOf(info)) + " that stays open";
        if (bytes.empty()) {
            throw RecordError("no record came on descriptor " + name + " within " + secondsIn(arrivalLimit) +
                                  ": it is " + what + " and gives none",
                              Kind::NoneCame);
        }
        throw RecordError("the record on descriptor " + name + " did not come whole within " +
                              secondsIn(arrivalLimit) + ": " + std::to_string(bytes.size()) + " of its " +
                              std::to_string(expected) + " bytes came through " + what,
                          Kind::NoneCame);
    };
    // The header tells the size of the whole record.
    constexpr std::size_t kKept = 64;
    check(readUpTo(fd, kRecordHeaderSize, kRecordHeaderSize, -1, deadline, bytes), kRecordHeaderSize);
    const auto total = recordSizeOf(bytes);
    if (!total) {
        // Not a record: the first bytes tell the decoder why; the rest is
        // counted only to tell an endless stream from a short one.
        if (bytes.size() == kRecordHeaderSize) {
            const ReadEnd end = readUpTo(fd, kKept - bytes.size(), kKept - bytes.size(), -1, deadline, bytes);
            if (end == ReadEnd::Failed) throw failed();
        }
        if (bytes.size() == kKept && bytes.size() + countUpTo(fd, limit + 1 - bytes.size(), deadline) > limit) {
            throw tooLarge();
        }
        return bytes;
    }
    if (*total > limit) throw tooLarge();
    check(readUpTo(fd, *total - bytes.size(), *total - bytes.size(), -1, deadline, bytes), *total);
    // A byte more, where one is there already, is a damaged record; a
    // stream that stays open after the record is not waited for.
    if (bytes.size() == *total) {
        if (readUpTo(fd, 1, 1, -1, Clock::now(), bytes) == ReadEnd::Failed) throw failed();
    }
    return bytes;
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

std::unique_ptr<HandOver> receiveHandOver(const std::optional<std::string>& descriptor,
                                          std::chrono::milliseconds arrivalLimit) {
    using Kind = RecordError::Kind;
    // Set and empty: no record handed over, as when it is not set.
    if (!descriptor || descriptor->empty()) return nullptr;
    const std::string& text = *descriptor;
    if (text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw RecordError(std::string(kHandOverVariable) + " does not name a descriptor", Kind::NoneCame);
    }
    const int fd = std::atoi(text.c_str());
    if (fd <= STDERR_FILENO) {
        throw RecordError(std::string(kHandOverVariable) + " names a standard descriptor", Kind::NoneCame);
    }
    std::string bytes;
    try {
        bytes = readRecordBytes(fd, text, arrivalLimit);
    } catch (const RecordError&) {
        close(fd);
        throw;
    }
    close(fd);
    if (bytes.empty()) throw RecordError("descriptor " + text + " holds no record", Kind::NoneCame);
    return std::make_unique<HandOver>(decodeRecord(bytes));
}

}  // namespace rvt
