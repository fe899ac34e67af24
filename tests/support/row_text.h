// The text of a row of the console's cells, as code page 437 bytes.
#pragma once

#include <string>

#include "console/console.h"

namespace rvt::test {

// Columns `from` to `to` of the row, both counted from 1.
inline std::string rowText(const ConsoleState& s, int row, int from = 1, int to = 80) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(s.character(row, column));
    return text;
}

inline std::string rowText(const Console& c, int row, int from = 1, int to = 80) {
    return rowText(c.state(), row, from, to);
}

}  // namespace rvt::test
