#include "shared/mode_encoding.h"

#include <cstdint>
#include <cstring>

#include "console/line_speed.h"

namespace rvt {

namespace {

// Linux's mark, in the speed bits of the control word, of a speed given
// in baud in the speed field instead (BOTHER of the kernel's termbits,
// which clash with the C library's termios.h): the code CBAUDEX alone.
constexpr tcflag_t kRateInSpeedField = CBAUDEX;
// Where the input speed's code lies in the control word (IBSHIFT).
constexpr int kInputSpeedShift = 16;
static_assert(CIBAUD == CBAUD << kInputSpeedShift);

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

constexpr std::size_t kFlagsAndSpeeds = 6 * 4;

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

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
