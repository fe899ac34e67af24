// The terminal mode in the console's own form: read back as it was, and
// refused where the bytes are no such mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "shared/mode_encoding.h"
#include "terminal_mode.h"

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

// The bytes of the console's form with the speed fields as given.
std::string withSpeeds(const termios& mode, std::uint32_t input, std::uint32_t output) {
    std::string bytes = encodeTerminalMode(mode);
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>(input >> (8 * i));
        bytes[20 + i] = static_cast<char>(output >> (8 * i));
    }
    return bytes;
}

// The speed fields hold a rate in baud, as the console writes them, or the
// system's speed code, as Python's termios.tcgetattr gives it (15 for
// 38,400 baud, 4098 for 115,200): both read as the same speed. The speed
// bits of the control word are not read.
TEST(TerminalModeBytes, TheSpeedFieldsAreRatesOrTheSystemsCodes) {
    termios shell = shellMode();
    const struct {
        const char* what;
        std::uint32_t input, output;
        speed_t speed;
    } cases[] = {
        {"rates in baud", 38400, 38400, B38400},
        {"codes, as Python gives them", 15, 15, B38400},
        {"a high rate", 115200, 115200, B115200},
        {"a high code", 4098, 4098, B115200},
        {"an input speed of 0: the output speed", 0, 9600, B9600},
        {"the hang-up, 0 both ways", 0, 0, B0},
    };
    for (const auto& c : cases) {
        // A control word that names another speed than the fields.
        termios mode = shell;
        mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CBAUD)) | B1200;
        const auto back = decodeTerminalMode(withSpeeds(mode, c.input, c.output));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(cfgetospeed(&*back), c.speed) << c.what;
        EXPECT_EQ(cfgetispeed(&*back), c.speed) << c.what;
        EXPECT_EQ(back->c_cflag & ~static_cast<tcflag_t>(CBAUD), shell.c_cflag & ~static_cast<tcflag_t>(CBAUD))
            << c.what << ": the other control bits as written";
        EXPECT_EQ(leavesTerminalUsable(*back), c.speed != B0) << c.what << ": speed 0 is never applied";
    }
}

// Version 1 of the record held the platform's struct termios as it lay in
// memory; its speed is read as the kernel takes it: the code in the
// control word, or, where that code is BOTHER, the rate in the speed field.
TEST(TerminalModeBytes, ThePlatformsTermiosIsReadAsTheTerminalWouldTakeIt) {
    constexpr tcflag_t kBother = CBAUDEX;  // the kernel's BOTHER
    const auto laidOut = [](const termios& mode) {
        return std::string(reinterpret_cast<const char*>(&mode), sizeof mode);
    };
    const auto withBother = [&](speed_t outputRate) {
        termios mode = shellMode();
        mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CBAUD)) | kBother;
        mode.c_ospeed = outputRate;
        mode.c_ispeed = outputRate;
        return mode;
    };
    const struct {
        const char* what;
        termios mode;
        speed_t speed;
    } cases[] = {
        {"a speed code", shellMode(), B38400},
        {"BOTHER with a rate the system names", withBother(38400), B38400},
        {"BOTHER with 115200 baud", withBother(115200), B115200},
        {"BOTHER with a rate it has no name for", withBother(12345), B0},
        {"BOTHER with no rate", withBother(0), B0},
        {"speed 0", [] {
             termios mode = shellMode();
             cfsetospeed(&mode, B0);
             return mode;
         }(), B0},
    };
    for (const auto& c : cases) {
        const auto mode = decodePlatformTerminalMode(laidOut(c.mode));
        ASSERT_TRUE(mode) << c.what;
        EXPECT_EQ(cfgetospeed(&*mode), c.speed) << c.what;
        EXPECT_EQ(mode->c_lflag, c.mode.c_lflag) << c.what;
        EXPECT_EQ(std::string(mode->c_cc, mode->c_cc + NCCS), std::string(c.mode.c_cc, c.mode.c_cc + NCCS));
        // Never applied without a speed the line can be set to.
        EXPECT_EQ(leavesTerminalUsable(*mode), c.speed != B0) << c.what;
        // Handed on in the console's form, the mode reads back the same.
        const auto again = decodeTerminalMode(encodeTerminalMode(*mode));
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(cfgetospeed(&*again), c.speed) << c.what;
    }
    EXPECT_FALSE(decodePlatformTerminalMode(laidOut(shellMode()).substr(1))) << "another size";
}

}  // namespace
}  // namespace rvt
