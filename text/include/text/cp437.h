// Code page 437, the character set of the PC text screen: its glyphs as
// Unicode both ways, and the stand-ins a terminal without them shows.
#pragma once

#include <cstdint>
#include <optional>

namespace rvt {

// Unicode code point that shows the glyph of a code page 437 code.
// Codes 1-31 and 127 are the PC's graphic glyphs; code 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code whose glyph is the code point, if there is one
// (a blank is code 32, never 0).
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// The key of the VT100 line-drawing set that shows the glyph of a code page
// 437 code ('q' the horizontal line, 'l' the upper left corner...), if the
// set has one; a double line is shown as the single one.
std::optional<char> lineDrawingKey(std::uint8_t code);

// The ASCII character nearest to the glyph of a code page 437 code: '-',
// '|' and '+' for the lines, '#' for the blocks, the letter without its
// accent.
char nearestAscii(std::uint8_t code);

}  // namespace rvt
