// Receiving the record handed over, and the command tail.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <thread>

#include "shared/handover.h"
#include "shared/program.h"
#include "shared/record_transport.h"
#include "version1_record.h"

namespace rvt {
namespace {

// The record of the given bytes in an anonymous file, as a sender leaves it.
int inFile(const std::string& record) {
    const int fd = memfd_create("record", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    return fd;
}

std::unique_ptr<HandOver> received(int fd, std::chrono::milliseconds arrivalLimit = kRecordArrivalLimit) {
    return receiveHandOver(std::to_string(fd), arrivalLimit);
}

// How long a pipe stays open once its bytes are written.
enum class WritingEnd { ClosedAfterTheBytes, OpenTillTheTestEnds };

// The bytes written into a pipe by another thread while they are read.
class PipeWriter {
public:
    explicit PipeWriter(std::string bytes, WritingEnd end = WritingEnd::ClosedAfterTheBytes) {
        EXPECT_EQ(pipe(ends_), 0);
        writer_ = std::thread([this, bytes = std::move(bytes), end, done = testEnded_.get_future()] {
            for (std::size_t written = 0; written < bytes.size();) {
                const ssize_t n = write(ends_[1], bytes.data() + written, bytes.size() - written);
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
            if (end == WritingEnd::OpenTillTheTestEnds) done.wait();
            close(ends_[1]);
        });
    }
    ~PipeWriter() {
        testEnded_.set_value();
        writer_.join();
    }
    int readingEnd() const { return ends_[0]; }

private:
    int ends_[2] = {-1, -1};
    std::promise<void> testEnded_;
    std::thread writer_;
};

// The longest record a sender of each version can make (every text at its
// longest, the screen, the terminal mode and the most unread keys) is
// received whole from a file and from a pipe: a receiver allows the
// longest of every version it reads, and refuses a record one byte longer
// before it reads it.
TEST(ReceiveHandOver, TheLongestRecordOfEveryVersionIsReceivedWhole) {
    HandOver longest;
    forEachMember(longest.state, [](const char*, auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, Text>) {
            member.assign(kLongestText, 'x');
        } else if constexpr (requires { member[0].assign(kLongestText, 'x'); }) {
            for (Text& text : member) text.assign(kLongestText, 'x');
        }
    });
    longest.console = ConsoleState();
    termios mode{};
    mode.c_cflag = CS8 | CREAD;
    cfsetospeed(&mode, B38400);
    longest.terminalMode = mode;
    longest.unreadKeys.assign(kLongestUnreadKeys, 'k');
    const std::string newest = encodeRecord(longest);
    const std::string oldest = test::asVersion1(longest, mode);
    EXPECT_EQ(newest.size(), longestRecordSizeOf(kRecordVersion));
    EXPECT_EQ(oldest.size(), longestRecordSizeOf(1));
    // The sizes docs/record-format.md states.
    EXPECT_EQ(longestRecordSizeOf(1), 6'108'556u);
    EXPECT_EQ(longestRecordSizeOf(2), 6'108'553u);
    EXPECT_EQ(longestRecordSize(), 6'108'556u);

    for (const std::string* bytes : {&newest, &oldest}) {
        const auto fromFile = received(inFile(*bytes));
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(encodeRecord(*fromFile), newest) << "version 1 reads as today's record";
        PipeWriter writer(*bytes);
        const auto fromPipe = received(writer.readingEnd());
        ASSERT_TRUE(fromPipe);
        EXPECT_EQ(encodeRecord(*fromPipe), newest);
    }

    // One byte more than the longest of all: refused as too large, naming
    // the limit; one byte more than its header gives: bytes after its end.
    const struct {
        std::string bytes;
        const char* says;
    } refused[] = {
        {oldest + "x", "too large: it may hold at most 6108556 bytes"},
        {newest + "x", "bytes follow its end"},
    };
    for (const auto& c : refused) {
        try {
            received(inFile(c.bytes));
            ADD_FAILURE() << "a record with a byte too many was read";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_EQ(e.kind(), RecordError::Kind::Refused);
        }
    }
}

// A record's descriptor that gives no record in time (a pipe that stays
// open and silent, a terminal) is refused with a report that says what it
// is, and the program does not wait for ever; a record that comes in time
// through a pipe that then stays open is taken without waiting for its end.
TEST(ReceiveHandOver, ADescriptorThatGivesNoRecordInTimeIsRefused) {
    using namespace std::chrono_literals;
    HandOver h;
    h.state.slots[9] = "through a pipe";
    const std::string record = encodeRecord(h);
    constexpr auto kLimit = 300ms;
    {
        PipeWriter silent("", WritingEnd::OpenTillTheTestEnds);
        const auto began = std::chrono::steady_clock::now();
        try {
            received(silent.readingEnd(), kLimit);
            ADD_FAILURE() << "a silent pipe gave a record";
        } catch (const RecordError& e) {
            EXPECT_EQ(std::string(e.what()), "no record came on descriptor " + std::to_string(silent.readingEnd()) +
                                                 " within 0.3 seconds: it is a pipe that stays open and gives none");
            EXPECT_EQ(e.kind(), RecordError::Kind::NoneCame);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
    }
    {
        PipeWriter half(record.substr(0, 100), WritingEnd::OpenTillTheTestEnds);
        try {
            received(half.readingEnd(), kLimit);
            ADD_FAILURE() << "half a record was read";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find("did not come whole within 0.3 seconds: 100 of its " +
                                                 std::to_string(record.size()) + " bytes came through a pipe"),
                      std::string::npos)
                << e.what();
        }
    }
    {
        PipeWriter staysOpen(record, WritingEnd::OpenTillTheTestEnds);
        const auto began = std::chrono::steady_clock::now();
        const auto got = received(staysOpen.readingEnd(), 5s);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->state.slots[9], "through a pipe");
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms) << "not held until the pipe's end";
    }
    {
        // A terminal is not read at all: a read would take its keys.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const int follower = open(ptsname(terminal), O_RDWR | O_NOCTTY);
        ASSERT_GE(follower, 0);
        try {
            received(follower, kLimit);
            ADD_FAILURE() << "a terminal gave a record";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find("is a terminal, which carries no record"), std::string::npos)
                << e.what();
            EXPECT_EQ(e.kind(), RecordError::Kind::NoneCame);
        }
        close(terminal);
    }
    // Set and empty, the variable names no record: a fresh start.
    EXPECT_EQ(receiveHandOver(std::string()), nullptr);
}

TEST(CommandLineTail, ArgumentsJoinedBySingleBlanksAsTyped) {
    char a0[] = "RVT", a1[] = "net", a2[] = "Bu";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(commandLineTailOf(1, argv), "");
    EXPECT_EQ(commandLineTailOf(2, argv), "net");
    EXPECT_EQ(commandLineTailOf(3, argv), "net Bu");
}

}  // namespace
}  // namespace rvt
