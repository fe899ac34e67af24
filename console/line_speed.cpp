#include "console/line_speed.h"

#include <array>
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

}  // namespace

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

bool isLineSpeed(speed_t speed) { return baudOf(speed).value_or(0) != 0; }

}  // namespace rvt
