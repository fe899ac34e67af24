// The sixteen PC text colours and the terminal colours that show them: the
// one table that the renderer, the tests and the benchmark share.
#pragma once

#include <array>
#include <cstdint>

namespace rvt {

// The terminal's colour number (as setaf and setab take it) for PC colour
// 0-15. The orders differ in the low three bits: PC blue (1) is the
// terminal's 4, PC red (4) its 1, PC brown (6) its 3; the high bit (8) is
// the bright half on both.
constexpr int terminalColourOfPc(int pcColour) {
    constexpr std::array<int, 8> kLowBits = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pcColour & 8) + kLowBits[static_cast<std::size_t>(pcColour & 7)];
}

// The PC palette as 24-bit colours (red, green, blue), PC colour order.
inline constexpr std::array<std::uint32_t, 16> kPcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace rvt
