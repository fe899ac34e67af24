// The keys file "KEYS.FIL": fixed 80-byte records of eight 10-byte text
// fields; field 1 of records 1 and 4 to 10 holds record counts.
#pragma once

#include <array>
#include <string_view>

#include "shared/error_screen.h"

namespace rvt {

inline constexpr const char* kKeysFileName = "KEYS.FIL";
inline constexpr std::size_t kKeysRecordLength = 80;
inline constexpr std::size_t kKeysFieldWidth = 10;

// The estimator's handle on the keys file, with its record buffer.
class KeysFile {
public:
    KeysFile() = default;
    ~KeysFile();
    KeysFile(const KeysFile&) = delete;
    KeysFile& operator=(const KeysFile&) = delete;

    // Opens "KEYS.FIL" in the current directory, after closing the handle:
    // with the network type "NETBIOS" for reading and writing with no lock
    // (others may have it open too); otherwise for reading and writing where
    // allowed, for reading only where not. The file is never created. Names
    // the file in the report; a failure that is a device's names the device.
    void open(const Text& networkType, ErrorReport& report);
    // Reads record n (from 1) into the buffer. A record past the end of the
    // file reads as 80 NUL bytes; a last record cut short is filled up with
    // NUL bytes. Neither is an error. A failure that is a device's names the
    // device in the report.
    void read(int record, ErrorReport& report);
    // Field k (1 to 8) of the record last read.
    std::string_view field(int k) const;

private:
    void close();
    [[noreturn]] void fail(int errnoValue, const char* what, ErrorReport& report) const;

    int fd_ = -1;
    std::array<char, kKeysRecordLength> buffer_{};
};

// The standard conversion of a text to a number: blanks before the number
// skipped, an optional sign, digits, an optional point and fraction, taken
// as far as they go; no number gives 0.
float textToNumber(std::string_view text);

}  // namespace rvt
