#include "screenlib/direct_video.h"

#include <string>

#include "screenlib/glyphs.h"

namespace rvt {

void writeDirect(Console& console, int page, std::string_view text, int row, int column, int attribute) {
    if (page < 0 || page > 3) return;
    // The cell offset as the video adapter computes it, in 16-bit arithmetic.
    std::uint16_t offset = static_cast<std::uint16_t>(row * 160 + column * 2 - 162 + page * 4096);
    if (text.empty()) return;
    // Pages 1-3 are never shown on the terminal: there is nothing to store.
    if (page != 0) return;
    // The cells from there on, as far as the page goes.
    console.storeCells(offset, text, static_cast<std::uint8_t>(attribute & 0xFF));
}

void writeDirect(Console& console, std::string_view text, const DirectWritePosition& at) {
    writeDirect(console, 0, text, at.row, at.column, at.attribute);
}

void drawDoubleFrame(Console& console, int top, int left, int height, int width, int attribute, FrameInside inside) {
    const int bottom = top + height - 1;
    const int right = left + width - 1;
    const std::string horizontal(static_cast<std::size_t>(width - 2), glyph::kDoubleHorizontal);
    auto put = [&](int row, int column, std::string_view text) {
        writeDirect(console, 0, text, row, column, attribute);
    };
    put(top, left, glyph::text(glyph::kDoubleTopLeft));
    put(top, left + 1, horizontal);
    put(top, right, glyph::text(glyph::kDoubleTopRight));
    const std::string blank(static_cast<std::size_t>(width - 2), ' ');
    for (int row = top + 1; row < bottom; ++row) {
        put(row, left, glyph::text(glyph::kDoubleVertical));
        if (inside == FrameInside::Blank) put(row, left + 1, blank);
        put(row, right, glyph::text(glyph::kDoubleVertical));
    }
    put(bottom, left, glyph::text(glyph::kDoubleBottomLeft));
    put(bottom, left + 1, horizontal);
    put(bottom, right, glyph::text(glyph::kDoubleBottomRight));
}

}  // namespace rvt
