/*
 * Hands out the terminfo library's tiparm as a function pointer.
 */
#include "terminfo_library.h"

#include <term.h>

namespace rvt {

TerminfoFillIn terminfoFillIn() { return &tiparm; }

}  // namespace rvt
