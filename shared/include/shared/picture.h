// Numbers formatted by a picture such as "##########," or "###.#".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rvt {

// Fills the picture's numeric fields, in order, with the values:
// - a run of '#' is a field, one digit position each;
// - a ',' right after the '#' positions of the whole part puts a comma
//   between each group of three digits and counts as one more position;
// - a '.' followed by '#' positions gives that many decimals;
// - every other character is copied unchanged.
// Each value is rounded to its field's decimals as the PC's BASIC printed a
// single: its decimal form to seven significant digits (every digit of a
// larger whole number kept) is rounded to the field, a half away from zero,
// so that 0.35 shows as 0.4 although the single lies just below it. The text
// is written right-aligned with blanks in front; a
// negative value shows '-' before its first digit. A number too wide for its
// field is written in full with '%' in front, and the field grows.
std::string formatPicture(std::string_view picture, std::initializer_list<float> values);

}  // namespace rvt
