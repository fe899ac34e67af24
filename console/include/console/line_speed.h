// The speeds a terminal line runs at: the system's speed codes and their
// rates in baud, both ways, for whoever reads or keeps a terminal's mode.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace rvt {

// The rate in baud of a speed code the system names; none for another code.
std::optional<std::uint32_t> baudOf(speed_t speed);

// The speed code of a rate in baud; none where the system names no such rate.
std::optional<speed_t> speedOfRate(std::uint32_t baud);

// Whether a line may be set to this speed: one the system names, and not 0,
// which hangs the line up.
bool isLineSpeed(speed_t speed);

}  // namespace rvt
