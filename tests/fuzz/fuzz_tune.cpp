// The tune parser on arbitrary texts: a tune is refused or parsed
// into notes of sane pitch and length.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sound/tune.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const rvt::Tune tune = rvt::parseTune(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& note : tune.notes) {
            if (!(note.frequencyHz > 15 && note.frequencyHz < 8000)) std::abort();
            if (!(note.seconds > 0 && note.seconds <= 7.5)) std::abort();
        }
    } catch (const rvt::TuneRefused&) {
    }
    return 0;
}
