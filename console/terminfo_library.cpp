/*
 * Yields the library's tiparm, either by its linked address or looked up once at run time, where
 * the outcome, function or failure text, is kept for later calls.
 */
#include "terminfo_library.h"

#ifdef RVT_TINFO_LINKED
#include <term.h>
#else
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "console/program_end.h"
#endif

namespace rvt {

#ifdef RVT_TINFO_LINKED

TerminfoFillIn terminfoFillIn() { return &tiparm; }

#else

TerminfoFillIn terminfoFillIn() {
    static std::once_flag once;
    static TerminfoFillIn fillIn = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        // Never closed: the function is used until the program ends.
        if (void* library = dlopen(RVT_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL)) {
            fillIn = reinterpret_cast<TerminfoFillIn>(dlsym(library, "tiparm"));
            if (fillIn) return;
        }
        const char* why = dlerror();
        // A failed load also completes the once flag, so later calls throw this same text without
        // trying again.
        failure = std::string("cannot load the terminfo library ") + RVT_TINFO_SONAME +
                  (why ? std::string(": ") + why : "");
    });
    if (!fillIn) throw ProgramEnd(failure);
    return fillIn;
}

#endif

}  // namespace rvt
