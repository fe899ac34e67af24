// Run-time errors of the suite's programs: an error number and the program
// line in which the error arose, and the marker that tells which line that is.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rvt {

namespace errc {
inline constexpr std::int16_t kIllegalFunctionCall = 5;  // a value the console refuses
}  // namespace errc

// The program line being carried out. A routine opens one for the lines it
// owns and moves it on as it goes; when the routine returns or throws, the
// caller's line is in force again. Where no routine has opened one, the
// line is 0.
class ProgramLine {
public:
    explicit ProgramLine(int line) : callers_(current_) { current_ = line; }
    ~ProgramLine() { current_ = callers_; }
    ProgramLine(const ProgramLine&) = delete;
    ProgramLine& operator=(const ProgramLine&) = delete;

    // Goes on at another line of the same routine.
    void moveTo(int line) { current_ = line; }

    static int current() { return current_; }

private:
    int callers_;
    // Constant-initialised, and seen as such by every user: no thread-local
    // initialisation function is looked for on access. (GCC 12 at -O2 with
    // -fsanitize=undefined tests that function's weak address for the null
    // check of the variable's own address, after forming it with lea, which
    // sets no flags: every access reported "store to null pointer".)
    static constinit inline thread_local int current_ = 0;
};

class RuntimeError : public std::runtime_error {
public:
    // The error arises in the program line in force where it is raised.
    RuntimeError(std::int16_t number, std::string detail, int line = ProgramLine::current())
        : std::runtime_error(std::move(detail)), number_(number), line_(line) {}

    std::int16_t number() const { return number_; }
    int line() const { return line_; }

private:
    std::int16_t number_;
    int line_;
};

// A value the console refuses, as the programs' consoles raise it (their
// RaiseRefusal): run-time error 5 in the program line in force.
[[noreturn]] inline void raiseIllegalFunctionCall(const std::string& what) {
    throw RuntimeError(errc::kIllegalFunctionCall, what);
}

}  // namespace rvt
