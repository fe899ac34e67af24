// The control sequences a program writes, set against those its
// terminal's description can produce.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_description.h"

namespace rvt::test {

// The control sequences in the bytes, in order: ESC sequences (CSI with
// its parameters, character set designations, two-byte ones) and single
// control characters.
std::vector<std::string> controlSequences(std::string_view bytes);

// Every control sequence that the description's capabilities produce on a
// 25 x 80 screen, with any parameters a renderer may pass.
std::set<std::string> sequencesOfEntry(const TerminalDescription& terminal);

// The sequences in the bytes that the description cannot produce.
std::set<std::string> foreignSequences(std::string_view bytes, const TerminalDescription& terminal);

// A sequence in a readable form: ESC as \E, other controls as ^X.
std::string readable(const std::string& sequence);

}  // namespace rvt::test
