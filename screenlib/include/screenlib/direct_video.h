// The direct video writer: text in an explicit attribute straight into the
// screen's cells, without using or moving the cursor and without touching
// the current colours.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace rvt {

// Writes the text from (row, column) of the page. Page 0 is the one shown;
// a page outside 0-3 or an empty text writes nothing; only the attribute's
// low 8 bits count. Nothing is clipped at column 80: the text goes on at
// column 1 of the next row. Nothing is written past the end of the page.
void writeDirect(Console& console, int page, std::string_view text, int row, int column, int attribute);

// Where a caller's direct writes go, and in which attribute: the values it
// passes to writeDirect, kept from one write to the next.
struct DirectWritePosition {
    std::int16_t row = 0;
    std::int16_t column = 0;
    std::int16_t attribute = 0;
};

// Writes the text on the page shown, at the position in its attribute.
void writeDirect(Console& console, std::string_view text, const DirectWritePosition& at);

// Which cells inside a frame are written.
enum class FrameInside {
    Blank,  // every cell inside becomes a blank in the frame's attribute
    Kept,   // the cells inside keep what they show
};

// A double-line frame of height rows and width columns from (top, left),
// corners included, in one attribute.
void drawDoubleFrame(Console& console, int top, int left, int height, int width, int attribute, FrameInside inside);

}  // namespace rvt
