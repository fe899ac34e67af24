#include "console/mode_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace rvt {

namespace {

// The speeds the system names: their codes, with their rates in baud.
constexpr std::array<std::pair<speed_t, std::uint32_t>, 31> kSpeeds = {{
    {B0, 0},           {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},       {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},
    {B1800, 1800},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
    {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
    {B500000, 500000}, {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
    {B4000000, 4000000},
}};

// A speed field holds a rate or a code, and no code but 0 is also a rate
// (the codes are 1 to 15 and 4097 to 4111 on Linux), so the one value
// cannot be read two ways.
constexpr bool kCodesAreNoRates = [] {
    for (const auto& [code, unused] : kSpeeds) {
        for (const auto& [unusedCode, rate] : kSpeeds) {
            if (code != B0 && code == rate) return false;
        }
    }
    return true;
}();
static_assert(kCodesAreNoRates);

// Linux's mark, in the speed bits of the control word, of a speed given
// in baud in the speed field instead (BOTHER of the kernel's termbits,
// which clash with the C library's termios.h): the code CBAUDEX alone.
constexpr tcflag_t kRateInSpeedField = CBAUDEX;
// Where the input speed's code lies in the control word (IBSHIFT).
constexpr int kInputSpeedShift = 16;
static_assert(CIBAUD == CBAUD << kInputSpeedShift);

std::optional<std::uint32_t> baudOf(speed_t speed) {
    for (const auto& [named, baud] : kSpeeds) {
        if (named == speed) return baud;
    }
    return std::nullopt;
}

std::optional<speed_t> speedOfRate(std::uint32_t baud) {
    for (const auto& [named, rate] : kSpeeds) {
        if (rate == baud) return named;
    }
    return std::nullopt;
}

// A speed field as the console's form holds it: a rate in baud, or one of
// the system's speed codes, as a program that copies its mode from the C
// library (Python's termios.tcgetattr) finds them.
std::optional<speed_t> speedOfField(std::uint32_t value) {
    if (const auto speed = speedOfRate(value)) return speed;
    if (baudOf(static_cast<speed_t>(value))) return static_cast<speed_t>(value);
    return std::nullopt;
}

// A mode of these flags, speeds and control characters. The speed bits
// of the control word come from the speeds alone. Linux's C library keeps
// one speed for both directions there, the one set last: the input speed
// first, then the output speed, at which the line runs; an input speed of 0
// is the output speed.
termios modeOf(tcflag_t input, tcflag_t output, tcflag_t control, tcflag_t local, speed_t inputSpeed,
               speed_t outputSpeed, std::string_view characters) {
    termios mode{};
    mode.c_iflag = input;
    mode.c_oflag = output;
    mode.c_cflag = control & ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    mode.c_lflag = local;
    if (inputSpeed != B0) cfsetispeed(&mode, inputSpeed);
    cfsetospeed(&mode, outputSpeed);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        mode.c_cc[i] = static_cast<cc_t>(static_cast<std::uint8_t>(characters[i]));
    }
    return mode;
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

bool isLineSpeed(speed_t speed) { return baudOf(speed).value_or(0) != 0; }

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
    if (characters > NCCS || bytes.size() != kFlagsAndSpeeds + 1 + characters) return std::nullopt;
    const auto input = speedOfField(u32At(bytes, 16));
    const auto output = speedOfField(u32At(bytes, 20));
    if (!input || !output) return std::nullopt;
    return modeOf(u32At(bytes, 0), u32At(bytes, 4), u32At(bytes, 8), u32At(bytes, 12), *input, *output,
                  bytes.substr(kFlagsAndSpeeds + 1, characters));
}

std::optional<termios> decodePlatformTerminalMode(std::string_view bytes) {
    termios laid{};
    if (bytes.size() != sizeof laid) return std::nullopt;
    std::memcpy(&laid, bytes.data(), sizeof laid);
    // A speed as the kernel takes it: the code, or the rate of the speed
    // field where the code says so; 0 where the system has no name for it.
    const auto speedOf = [](tcflag_t code, speed_t field) -> speed_t {
        if (code == kRateInSpeedField) return speedOfRate(field).value_or(B0);
        return baudOf(code) ? code : B0;
    };
    const speed_t output = speedOf(laid.c_cflag & CBAUD, laid.c_ospeed);
    // An input code of 0 is the output speed, as the kernel takes it.
    const speed_t input = speedOf((laid.c_cflag & CIBAUD) >> kInputSpeedShift, laid.c_ispeed);
    return modeOf(laid.c_iflag, laid.c_oflag, laid.c_cflag, laid.c_lflag, input, output,
                  std::string_view(reinterpret_cast<const char*>(laid.c_cc), NCCS));
}

}  // namespace rvt
