// The terminal mode in the console's own form: read back as it was, and
// refused where the bytes are no such mode.

#include <gtest/gtest.h>

#include <string>

#include "console/mode_encoding.h"

namespace rvt {
namespace {

// A mode with line input and echo, built on an all-zero termios, so the control characters not set
// here are 0 and the encoded bytes are the same on each run.
termios shellMode() {
    termios t{};
    t.c_iflag = ICRNL | IXON | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
    t.c_cc[VINTR] = 3;
    t.c_cc[VEOF] = 4;
    t.c_cc[VMIN] = 1;
    // The output speed is set last: where the C library keeps both speeds in the same bits of
    // c_cflag, the later call wins, and the test expects B38400.
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B38400);
    return t;
}

TEST(TerminalModeBytes, AModeIsReadBackAsItWas) {
    const termios mode = shellMode();
    const std::string bytes = encodeTerminalMode(mode);
    // Four flag words and two speeds take 4 bytes each, then one byte counts the control
    // characters: with 32 of them that is 24 + 1 + 32 = 57.
    EXPECT_EQ(bytes.size(), 6u * 4 + 1 + NCCS);
    const auto back = decodeTerminalMode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->c_iflag, mode.c_iflag);
    EXPECT_EQ(back->c_oflag, mode.c_oflag);
    EXPECT_EQ(back->c_cflag, mode.c_cflag);
    EXPECT_EQ(back->c_lflag, mode.c_lflag);
    EXPECT_EQ(cfgetispeed(&*back), cfgetispeed(&mode));
    EXPECT_EQ(cfgetospeed(&*back), B38400);
    EXPECT_EQ(std::string(back->c_cc, back->c_cc + NCCS), std::string(mode.c_cc, mode.c_cc + NCCS));
    EXPECT_EQ(encodeTerminalMode(*back), bytes) << "the bytes travel unchanged";
}

TEST(TerminalModeBytes, BytesThatAreNoModeAreRefused) {
    const std::string good = encodeTerminalMode(shellMode());
    std::string unknownSpeed = good;
    // Byte 20 is the low byte of the output speed: 38400 is 0x9600, so 0x00 becomes 0x07.
    unknownSpeed[20] = 7;  // 38,407 baud
    std::string tooManyCharacters = good + std::string(1, '\0');
    // The added byte makes the length agree with the raised count, so the count itself must be
    // refused.
    tooManyCharacters[24] = static_cast<char>(NCCS + 1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"a byte left over", good + "x"},
        {"a speed the system has no name for", unknownSpeed},
        {"more control characters than the system has", tooManyCharacters},
        {"the flags alone", good.substr(0, 16)},
    };
    for (const auto& c : cases) EXPECT_FALSE(decodeTerminalMode(c.bytes)) << c.what;
}

TEST(TerminalModeBytes, FewerControlCharactersLeaveTheRestUnset) {
    std::string bytes = encodeTerminalMode(shellMode()).substr(0, 24);
    bytes += '\x02';
    bytes += "\x03\x1c";
    const auto mode = decodeTerminalMode(bytes);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->c_cc[0], 3);
    EXPECT_EQ(mode->c_cc[1], 0x1c);
    // shellMode set this one to 4, but the count of 2 ends before it.
    EXPECT_EQ(mode->c_cc[VEOF], 0);
}

}  // namespace
}  // namespace rvt
