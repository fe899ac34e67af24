// The hand-over record: the shared state, the screen as the sender left it
// and the terminal mode from before the chain began, in one checked block.
#pragma once

#include <termios.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/console.h"
#include "shared_state.h"

namespace rvt {

struct HandOver {
    SharedState state;
    std::optional<ConsoleState> console;
    std::optional<termios> terminalMode;
};

class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint16_t kRecordVersion = 1;

std::string encodeRecord(const HandOver& handOver);
// Checks magic, version, length and checksum; refuses anything damaged.
HandOver decodeRecord(std::string_view bytes);

std::uint32_t crc32(std::string_view bytes);

}  // namespace rvt
