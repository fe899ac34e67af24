#include "runtime_error.h"

namespace rvt {

thread_local int ProgramLine::current_ = 0;

}  // namespace rvt
