// The hand-over record: the shared state, the screen as the sender left it,
// the terminal mode from before the chain began and the keys the sender read
// and did not take, in one checked block.
#pragma once

#include <termios.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/console.h"
#include "shared_state.h"

namespace rvt {

// The most key bytes a program leaves unread: the terminal reads at most
// 4096 bytes at a time, and only when no whole key waits.
inline constexpr std::size_t kLongestUnreadKeys = 8192;

struct HandOver {
    SharedState state;
    std::optional<ConsoleState> console;
    std::optional<termios> terminalMode;
    // Key bytes the sender read and did not take: the next program takes
    // them first, as it would have found them queued on the terminal. A
    // record without this part (from an older sender) holds none.
    std::string unreadKeys;
};

// A record that cannot be taken over. The text names what is wrong.
class RecordError : public std::runtime_error {
public:
    // Whether there are bytes that are no record this program reads
    // (damaged, foreign, too large, newer), or no record came at all (the
    // descriptor is not open, holds nothing, gives nothing in time, is no
    // record's carrier).
    enum class Kind { Refused, NoneCame };
    explicit RecordError(const std::string& what, Kind kind = Kind::Refused)
        : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The version this program writes, and the oldest it still reads: a
// program reads the records of every version from the oldest to its own,
// and refuses a newer one (docs/record-format.md).
inline constexpr std::uint16_t kRecordVersion = 2;
inline constexpr std::uint16_t kOldestRecordVersion = 1;

// The longest text a record holds, in every member: the longest string of
// the PC's BASIC. A longer one is refused by the encoder and the decoder.
inline constexpr std::size_t kLongestText = 32767;

// The size of the longest record of a version: every text at its longest,
// with the screen, the terminal mode and the most unread keys.
std::size_t longestRecordSizeOf(std::uint16_t version);
// The longest record of every version read: a receiver reads no more.
std::size_t longestRecordSize();

// The bytes in front of a record's contents: magic, version and length.
inline constexpr std::size_t kRecordHeaderSize = 12;
// The size of the whole record that begins with this header, or none when
// the bytes are no record's header.
std::optional<std::size_t> recordSizeOf(std::string_view header);

// Throws RecordError for a text longer than kLongestText.
std::string encodeRecord(const HandOver& handOver);
// Checks magic, version, length and checksum; refuses anything damaged.
HandOver decodeRecord(std::string_view bytes);

std::uint32_t crc32(std::string_view bytes);

}  // namespace rvt
