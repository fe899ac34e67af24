// Run-time errors of the suite's programs: an error number and the program
// line in which the error arose.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rvt {

namespace errc {
inline constexpr std::int16_t kIllegalFunctionCall = 5;   // a value the console refuses
inline constexpr std::int16_t kOverflow = 6;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kSubscriptOutOfRange = 9;
inline constexpr std::int16_t kDivisionByZero = 11;
inline constexpr std::int16_t kOutOfStringSpace = 14;
inline constexpr std::int16_t kDeviceTimeout = 24;
inline constexpr std::int16_t kDeviceFault = 25;
inline constexpr std::int16_t kOutOfPaper = 27;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kDeviceUnavailable = 68;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kDiskMediaError = 72;
}  // namespace errc

// Line number meaning "the line the program is at when the error is caught".
inline constexpr int kLineOfCaller = -1;

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int16_t number, std::string detail, int line = kLineOfCaller)
        : std::runtime_error(std::move(detail)), number_(number), line_(line) {}

    std::int16_t number() const { return number_; }
    int line() const { return line_; }
    void setLineIfUnknown(int line) {
        if (line_ == kLineOfCaller) line_ = line;
    }

private:
    std::int16_t number_;
    int line_;
};

// Plain-language name of an error number for the platform's own report.
std::string errorNumberText(std::int16_t number);

}  // namespace rvt
