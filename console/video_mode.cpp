/*
 * Picks a video mode by fixed precedence: an explicit setting wins or is refused, then the reasons
 * for mode 3 are tried, and 2 remains.
 */
#include "console/video_mode.h"

#include <cstdlib>
#include <cstring>

#include "console/program_end.h"
#include "terminfo.h"

namespace rvt {

std::optional<int> terminfoColours(const std::string& term) {
    const auto entry = terminfoDescription(term);
    if (!entry) return std::nullopt;
    return entry->hasColours() ? entry->colours : 0;
}

int videoModeFieldFrom(const char* setting, const char* noColor, const char* term,
                       std::optional<int> colours) {
    if (setting) {
        if (std::strlen(setting) == 1 && setting[0] >= '0' && setting[0] <= '3') return setting[0] - '0';
        throw ProgramEnd(std::string("RVT_VIDEO_MODE must be 0, 1, 2 or 3, not \"") + setting + "\"");
    }
    if (noColor && *noColor) return 3;
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return 3;
    // A terminal type without a description has no value here and goes on to mode 2; a described
    // one without colours counts as 0 and gives 3.
    if (colours && *colours < 8) return 3;
    return 2;
}

}  // namespace rvt
