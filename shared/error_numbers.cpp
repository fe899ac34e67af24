/*
 * Gives the display text for a run-time error number through one switch that keeps no state. A
 * number without a case still gets a text, so a caller never receives an empty string.
 */
#include "shared/error_numbers.h"

namespace rvt {

std::string errorNumberText(std::int16_t number) {
    switch (number) {
        case errc::kIllegalFunctionCall: return "Illegal function call";
        case errc::kOverflow: return "Overflow";
        case errc::kOutOfMemory: return "Out of memory";
        case errc::kSubscriptOutOfRange: return "Subscript out of range";
        case errc::kDivisionByZero: return "Division by zero";
        case errc::kOutOfStringSpace: return "Out of string space";
        case errc::kDeviceTimeout: return "Device timeout";
        case errc::kDeviceFault: return "Device fault";
        case errc::kOutOfPaper: return "Out of paper";
        case errc::kFileNotFound: return "File not found";
        case errc::kDiskFull: return "Disk full";
        case errc::kInputPastEnd: return "Input past end";
        case errc::kDeviceUnavailable: return "Device unavailable";
        case errc::kPermissionDenied: return "Permission denied";
        case errc::kDiskNotReady: return "Disk not ready";
        case errc::kDiskMediaError: return "Disk media error";
        // Numbers such as kDeviceIoError and kTooManyFiles, which errorNumberForErrno can return,
        // have no case above and end here.
        default: return "Unprintable error";
    }
}

}  // namespace rvt
