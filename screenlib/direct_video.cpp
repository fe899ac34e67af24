#include "direct_video.h"

#include <cstdint>

namespace rvt {

void writeDirect(Console& console, int page, std::string_view text, int row, int column, int attribute) {
    if (page < 0 || page > 3) return;
    // The cell offset as the video adapter computes it, in 16-bit arithmetic.
    std::uint16_t offset = static_cast<std::uint16_t>(row * 160 + column * 2 - 162 + page * 4096);
    if (text.empty()) return;
    // Pages 1-3 are never shown on the terminal: there is nothing to store.
    if (page != 0) return;
    const auto attributeByte = static_cast<std::uint8_t>(attribute & 0xFF);
    for (char c : text) {
        if (offset + 1u >= kPageBytes) break;
        console.storeCell(offset, static_cast<std::uint8_t>(c), attributeByte);
        offset = static_cast<std::uint16_t>(offset + 2);
    }
}

}  // namespace rvt
