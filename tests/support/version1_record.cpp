#include "version1_record.h"

#include <cstdint>

#include "shared/mode_encoding.h"

namespace rvt::test {

namespace {

void putLittleEndian(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string asVersion1(const HandOver& record, const termios& mode) {
    HandOver withMode = record;
    withMode.terminalMode = mode;
    const std::string today = encodeRecord(withMode);
    // The terminal mode's part lies in front of the unread keys (their
    // count and bytes, where there are any) and the checksum.
    const std::size_t modeLength = encodeTerminalMode(mode).size();
    const std::size_t keys = record.unreadKeys.empty() ? 0 : 4 + record.unreadKeys.size();
    const std::size_t modeAt = today.size() - 4 - keys - modeLength - 2;
    std::string old = today.substr(0, modeAt);
    old.append(2, '\0');
    putLittleEndian(old, modeAt, sizeof mode, 2);
    old.append(reinterpret_cast<const char*>(&mode), sizeof mode);
    old += today.substr(modeAt + 2 + modeLength, keys);
    putLittleEndian(old, 6, 1, 2);                                               // the version
    putLittleEndian(old, 8, static_cast<std::uint32_t>(old.size() - kRecordHeaderSize), 4);  // the length
    const std::uint32_t crc = crc32(old);
    old.append(4, '\0');
    putLittleEndian(old, old.size() - 4, crc, 4);
    return old;
}

}  // namespace rvt::test
