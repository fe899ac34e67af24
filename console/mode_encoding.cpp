/*
 * Packs a termios into a byte string and unpacks it again. Four flag words and the input and
 * output speeds go first, as 32-bit numbers with the low byte first, then a count byte and the
 * control characters. Both directions rely on the same offsets, so a change to one needs the same
 * change in the other. Speeds travel as baud rates, translated through one table.
 */
#include "console/mode_encoding.h"

#include <array>
#include <cstdint>
#include <utility>

namespace rvt {

namespace {

// The speeds the system names, with their rates in baud.
constexpr std::array<std::pair<speed_t, std::uint32_t>, 31> kSpeeds = {{
    {B0, 0},           {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},       {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},
    {B1800, 1800},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
    {B500000, 500000}, {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
    {B4000000, 4000000},
}};

std::optional<std::uint32_t> baudOf(speed_t speed) {
    for (const auto& [named, baud] : kSpeeds) {
        if (named == speed) return baud;
    }
    return std::nullopt;
}

std::optional<speed_t> speedOf(std::uint32_t baud) {
    for (const auto& [named, rate] : kSpeeds) {
        if (rate == baud) return named;
    }
    return std::nullopt;
}

// Four flag words and two speeds of four bytes each make 24, which is also the place of the count
// byte.
constexpr std::size_t kFlagsAndSpeeds = 6 * 4;

// 9600 (0x2580) goes out as the bytes 80 25 00 00, whatever the machine's byte order.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes stand there. Each goes through uint8_t first: a
// signed char holding 0x80 would widen to 0xFFFFFF80 and overwrite the higher bytes.
std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return v;
}

}  // namespace

std::string encodeTerminalMode(const termios& mode) {
    std::string out;
    putU32(out, mode.c_iflag);
    putU32(out, mode.c_oflag);
    putU32(out, mode.c_cflag);
    putU32(out, mode.c_lflag);
    // A speed the system has no name for is written as none (0 baud), which
    // leaves the terminal as the mode is refused where it is applied.
    putU32(out, baudOf(cfgetispeed(&mode)).value_or(0));
    putU32(out, baudOf(cfgetospeed(&mode)).value_or(0));
    out.push_back(static_cast<char>(NCCS));
    for (std::size_t i = 0; i < NCCS; ++i) out.push_back(static_cast<char>(mode.c_cc[i]));
    return out;
}

std::optional<termios> decodeTerminalMode(std::string_view bytes) {
    if (bytes.size() < kFlagsAndSpeeds + 1) return std::nullopt;
    const std::size_t characters = static_cast<std::uint8_t>(bytes[kFlagsAndSpeeds]);
    // The length must match exactly: a count of 32 needs 24 + 1 + 32 = 57 bytes. A count below
    // NCCS is accepted, and the characters not given stay 0.
    if (characters > NCCS || bytes.size() != kFlagsAndSpeeds + 1 + characters) return std::nullopt;
    const auto input = speedOf(u32At(bytes, 16));
    const auto output = speedOf(u32At(bytes, 20));
    if (!input || !output) return std::nullopt;
    // The speeds first: setting them touches flag bits, which then are
    // the flags as they were written.
    termios mode{};
    cfsetospeed(&mode, *output);
    cfsetispeed(&mode, *input);
    mode.c_iflag = u32At(bytes, 0);
    mode.c_oflag = u32At(bytes, 4);
    mode.c_cflag = u32At(bytes, 8);
    mode.c_lflag = u32At(bytes, 12);
    for (std::size_t i = 0; i < characters; ++i) {
        mode.c_cc[i] = static_cast<cc_t>(static_cast<std::uint8_t>(bytes[kFlagsAndSpeeds + 1 + i]));
    }
    return mode;
}

}  // namespace rvt
