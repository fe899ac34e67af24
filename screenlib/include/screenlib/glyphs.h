// The code page 437 glyphs that the screens draw with, by name.
#pragma once

#include <string_view>

namespace rvt::glyph {

inline constexpr char kFullBlock = '\xDB';                // 219 █
inline constexpr char kRightGuillemet = '\xAF';           // 175 »
inline constexpr char kSingleHorizontal = '\xC4';         // 196 ─
inline constexpr char kDoubleHorizontal = '\xCD';         // 205 ═
inline constexpr char kDoubleVertical = '\xBA';           // 186 ║
inline constexpr char kDoubleTopLeft = '\xC9';            // 201 ╔
inline constexpr char kDoubleTopRight = '\xBB';           // 187 ╗
inline constexpr char kDoubleBottomLeft = '\xC8';         // 200 ╚
inline constexpr char kDoubleBottomRight = '\xBC';        // 188 ╝
inline constexpr char kDoubleTeeRight = '\xCC';           // 204 ╠, a line going right from a vertical
inline constexpr char kDoubleTeeLeft = '\xB9';            // 185 ╣, a line going left from a vertical
inline constexpr char kDoubleTeeDown = '\xCB';            // 203 ╦, a line going down from a horizontal
inline constexpr char kDoubleTeeUp = '\xCA';              // 202 ╩, a line going up from a horizontal

// The glyph as a text of its own.
constexpr std::string_view text(const char& glyph) { return {&glyph, 1}; }

}  // namespace rvt::glyph
