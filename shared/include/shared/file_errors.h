// How failures of the file service become run-time errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error_numbers.h"

namespace rvt {

// The error number for an errno value of a failed open or read.
std::int16_t errorNumberForErrno(int errnoValue);

// Whether the error is one of a device (the disk or its drive).
bool isDeviceError(std::int16_t number);

// The mount point of the file system that holds the path, as the device of a
// device error; empty when it cannot be found. Reads /proc/self/mounts.
std::string deviceOf(const std::string& path);

// The longest mount point of a mount table (in the form of /proc/self/mounts)
// that holds the absolute path; empty when none does.
std::string mountPointIn(std::string_view mounts, const std::string& absolutePath);

// A field of the mount table with the kernel's octal escapes (\040 for a
// blank, \011 a tab, \012 a newline, \134 a backslash) undone.
std::string unescapeMountField(std::string_view field);

}  // namespace rvt
