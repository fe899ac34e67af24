#include "maths_library.h"

#include <dlfcn.h>
#include <gnu/lib-names.h>

#include <cmath>
#include <mutex>
#include <string>

#include "console/program_end.h"

namespace rvt {

#ifdef RVT_MATHS_LINKED

// A program with every library linked in has the maths library's functions
// in its own file: they are called as they are, and nothing is loaded.
const MathsLibrary& mathsLibrary() {
    static constexpr MathsLibrary kLinked{[](double x) { return std::sin(x); }, [](double x) { return std::cos(x); },
                                          [](double x, double y) { return std::pow(x, y); }};
    return kLinked;
}

#else

namespace {

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const MathsLibrary& mathsLibrary() {
    static std::once_flag once;
    static MathsLibrary maths{};
    static std::string failure;
    std::call_once(once, [] {
        // Never closed: the functions are used until the program ends.
        void* library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
        if (library && find(library, "sin", maths.sin) && find(library, "cos", maths.cos) &&
            find(library, "pow", maths.pow)) {
            return;
        }
        const char* why = dlerror();
        failure = std::string("cannot load the maths library ") + LIBM_SO + (why ? std::string(": ") + why : "");
    });
    if (!failure.empty()) throw ProgramEnd(failure);
    return maths;
}

#endif

}  // namespace rvt
