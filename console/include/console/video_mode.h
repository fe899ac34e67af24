// The video-mode field of the PC's equipment list, as this terminal has it:
// 2 for a colour text display, 3 for a monochrome one.
#pragma once

#include <optional>
#include <string>

namespace rvt {

// RVT_VIDEO_MODE (0, 1, 2 or 3) when set; any other value is refused
// (ProgramEnd). Without it: 3 when NO_COLOR is set and not empty, or when
// the terminal has fewer than 8 colours (TERM unset or dumb, or its
// terminfo entry says so); otherwise 2.
int videoModeFieldFrom(const char* setting, const char* noColor, const char* term,
                       std::optional<int> terminfoColours);

// Number of colours that the terminfo entry of a terminal type gives (0 for
// an entry without colours), if an entry is installed.
std::optional<int> terminfoColours(const std::string& term);

}  // namespace rvt
