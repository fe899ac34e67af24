// The run-time error numbers that the programs raise beside the console's
// own, and the plain-language names of all of them for the short report.
#pragma once

#include <cstdint>
#include <string>

#include "shared/runtime_error.h"

namespace rvt {

namespace errc {
// Arithmetic and memory.
inline constexpr std::int16_t kOverflow = 6;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kSubscriptOutOfRange = 9;
inline constexpr std::int16_t kDivisionByZero = 11;
inline constexpr std::int16_t kOutOfStringSpace = 14;
// Devices.
inline constexpr std::int16_t kDeviceTimeout = 24;
inline constexpr std::int16_t kDeviceFault = 25;
inline constexpr std::int16_t kOutOfPaper = 27;
// Files, with the PC's numbers.
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kDeviceUnavailable = 68;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kDiskMediaError = 72;
// Files, with numbers of this system's own for failures the PC had no number for.
inline constexpr std::int16_t kDeviceIoError = 57;        // any other failure of the file service
inline constexpr std::int16_t kBadRecordNumber = 63;      // a record number below 1
inline constexpr std::int16_t kTooManyFiles = 67;         // no descriptor left
inline constexpr std::int16_t kPathFileAccessError = 75;  // the name is a directory
inline constexpr std::int16_t kPathNotFound = 76;         // a bad path: too long, a loop, not a directory
}  // namespace errc

// Plain-language name of an error number for the platform's own report.
std::string errorNumberText(std::int16_t number);

}  // namespace rvt
