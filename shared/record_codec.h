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

// The longest text a record holds: the longest string of the PC's BASIC.
inline constexpr std::size_t kLongestText = 32767;

// The size of the longest record: every text at its longest, with the screen
// and the terminal mode. A receiver reads no more than this.
std::size_t longestRecordSize();

// The bytes in front of a record's contents: magic, version and length.
inline constexpr std::size_t kRecordHeaderSize = 12;
// The size of the whole record that begins with this header, or none when
// the bytes are no record's header.
std::optional<std::size_t> recordSizeOf(std::string_view header);

std::string encodeRecord(const HandOver& handOver);
// Checks magic, version, length and checksum; refuses anything damaged.
HandOver decodeRecord(std::string_view bytes);

std::uint32_t crc32(std::string_view bytes);

}  // namespace rvt
