// How failures of the file service become run-time errors.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "console/runtime_error.h"

namespace rvt {

// Error numbers of failures that have no number of the PC's own.
namespace errc {
inline constexpr std::int16_t kDeviceIoError = 57;        // any other failure of the file service
inline constexpr std::int16_t kTooManyFiles = 67;         // no descriptor left
inline constexpr std::int16_t kPathFileAccessError = 75;  // the name is a directory
inline constexpr std::int16_t kPathNotFound = 76;         // a bad path: too long, a loop, not a directory
}  // namespace errc

// The error number for an errno value of a failed open or read.
std::int16_t errorNumberForErrno(int errnoValue);

// Whether the error is one of a device (the disk or its drive).
bool isDeviceError(std::int16_t number);

// The mount point of the file system that holds the path, as the device of a
// device error; empty when it cannot be found. Reads /proc/self/mounts.
std::string deviceOf(const std::string& path);

// The longest mount point of a mount table (in the form of /proc/self/mounts)
// that holds the absolute path; empty when none does.
std::string mountPointIn(std::istream& mounts, const std::string& absolutePath);

// A field of the mount table with the kernel's octal escapes (\040 for a
// blank, \011 a tab, \012 a newline, \134 a backslash) undone.
std::string unescapeMountField(std::string_view field);

}  // namespace rvt
