// The terminfo library's own filling in of a parameterised string, for the
// forms the console's interpreter leaves to it (string parameters,
// variables, formatted output, three parameters).
#pragma once

namespace rvt {

// The library's tiparm: the string with its parameters filled in, in the
// library's static buffer; null for a string it cannot fill in.
using TerminfoFillIn = char* (*)(const char* capability, ...);

// The library's function.
TerminfoFillIn terminfoFillIn();

}  // namespace rvt
