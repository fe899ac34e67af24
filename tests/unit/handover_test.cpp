// Receiving the record handed over, and the command tail.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "shared/handover.h"

namespace rvt {
namespace {

// The longest record a sender can make (every text at its longest, the
// screen, the terminal mode and the most unread keys) is the size a
// receiver allows: it is received whole from a file and from a pipe, and a
// record one byte longer is refused before it is read.
TEST(ReceiveHandOver, TheLongestRecordASenderMakesIsReceivedWhole) {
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
    longest.terminalMode = termios{};
    longest.unreadKeys.assign(kLongestUnreadKeys, 'k');
    const std::string bytes = encodeRecord(longest);
    EXPECT_EQ(bytes.size(), longestRecordSize());

    // The record in a file, as a sender leaves it, and through a pipe,
    // written by another thread while it is read.
    const auto inFile = [](const std::string& record) {
        const int fd = memfd_create("record", MFD_CLOEXEC);
        EXPECT_EQ(write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
        return fd;
    };
    const auto received = [](int fd) { return receiveHandOver(std::to_string(fd)); };
    const auto fromFile = received(inFile(bytes));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(encodeRecord(*fromFile), bytes);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(ends[1]);
    });
    const auto fromPipe = received(ends[0]);
    writer.join();
    ASSERT_TRUE(fromPipe);
    EXPECT_EQ(encodeRecord(*fromPipe), bytes);

    // One byte more: refused as too large, naming the limit.
    const std::string tooLong = bytes + "x";
    try {
        received(inFile(tooLong));
        ADD_FAILURE() << "a record longer than the longest was read";
    } catch (const RecordError& e) {
        EXPECT_NE(std::string(e.what()).find("too large: it may hold at most " + std::to_string(bytes.size()) + " bytes"),
                  std::string::npos)
            << e.what();
    }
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
