// The terminal's mode as bytes of the console's own form, for whoever keeps
// it beyond this process (the hand-over record): never the platform's
// struct termios as it lies in memory. Both forms are read as the terminal
// would take them, and give a mode whose speed is one the system names.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace rvt {

// Little-endian: the input, output, control and local flag words as the
// system defines their bits (4 bytes each), the input and output speeds in
// baud (4 bytes each), the number of control characters (1 byte) and those
// characters, in the system's order. A speed the system has no name for is
// written as 0.
std::string encodeTerminalMode(const termios& mode);

// The mode from those bytes; none when they are no mode of that form (cut
// short, bytes left over, a speed that is neither a rate the system names
// nor one of its speed codes, more control characters than it has). The
// speeds are the speed fields alone: the speed bits of the control word
// are not read. An input speed of 0 is the output speed.
std::optional<termios> decodeTerminalMode(std::string_view bytes);

// The mode from the platform's struct termios as it lay in memory (the
// hand-over record's version 1), its speeds read as the kernel reads them:
// the speed code in the control word, or, where that code says "other",
// the rate in baud in the speed field. A rate the system has no name for
// reads as 0, so that the mode is never applied. None when the bytes are
// not one struct termios long.
std::optional<termios> decodePlatformTerminalMode(std::string_view bytes);

}  // namespace rvt
