// The maths library's functions that a tune needs: its notes' pitches and
// their sine waves. The library (libm) is loaded when a tune is first
// parsed, not at every program's start: most programs of a chain sound no
// tune, and loading libm at start costs each of them its mapping, its
// relocations and the memory they take. The functions are the library's
// own, so every pitch and sample is what it was with libm linked in. A
// program with every library linked in (RVT_STATIC_PROGRAMS) calls them in
// its own file.
#pragma once

namespace rvt {

struct MathsLibrary {
    double (*sin)(double);
    double (*cos)(double);
    double (*pow)(double, double);
};

// The library, loaded on the first call. A system whose C library has no
// maths library beside it cannot sound a tune: ProgramEnd, with the loader's
// report.
const MathsLibrary& mathsLibrary();

}  // namespace rvt
