// The terminal's mode as bytes of the console's own form, for whoever keeps
// it beyond this process (the hand-over record): never the platform's
// struct termios as it lies in memory.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace rvt {

// Little-endian: the input, output, control and local flag words as the
// system defines their bits (4 bytes each), the input and output speeds in
// baud (4 bytes each), the number of control characters (1 byte) and those
// characters, in the system's order.
std::string encodeTerminalMode(const termios& mode);

// The mode from those bytes; none when they are no mode of that form (cut
// short, bytes left over, a speed the system does not know, more control
// characters than it has).
std::optional<termios> decodeTerminalMode(std::string_view bytes);

}  // namespace rvt
