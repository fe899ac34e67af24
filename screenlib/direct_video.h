// The direct video writer: text in an explicit attribute straight into the
// screen's cells, without using or moving the cursor and without touching
// the current colours.
#pragma once

#include <string_view>

#include "console/console.h"

namespace rvt {

// Writes the text from (row, column) of the page. Page 0 is the one shown;
// a page outside 0-3 or an empty text writes nothing; only the attribute's
// low 8 bits count. Nothing is clipped at column 80: the text goes on at
// column 1 of the next row. Nothing is written past the end of the page.
void writeDirect(Console& console, int page, std::string_view text, int row, int column, int attribute);

}  // namespace rvt
