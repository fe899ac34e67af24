// The terminfo library's own filling in of a parameterised string, for the
// forms the console's interpreter leaves to it (string parameters,
// variables, formatted output, three parameters). The entries of the common
// terminals need none, so where the library is the shared one it is loaded
// on the first such string, not at every program's start: loading it costs
// each program of a chain its mapping and relocations. Where the library is
// linked in (RVT_STATIC_TINFO), it is simply called.
#pragma once

namespace rvt {

// The library's tiparm: the string with its parameters filled in, in the
// library's static buffer; null for a string it cannot fill in.
using TerminfoFillIn = char* (*)(const char* capability, ...);

// The function, loaded on the first call. A system without the shared
// library cannot fill in such a string: ProgramEnd, with the loader's report.
TerminfoFillIn terminfoFillIn();

}  // namespace rvt
