// Starting the next program of the chain, and taking over the record that
// the previous one handed on.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record_codec.h"

namespace rvt {

// Name of the environment variable that names the descriptor holding the
// record for the program being started.
inline constexpr const char* kHandOverVariable = "RVT_HANDOVER_FD";

// A program that cannot be started.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record handed over by the previous program, or none when the program
// was started from the shell. A damaged record throws RecordError.
std::optional<HandOver> receiveHandOver();

struct FoundProgram {
    std::string path;   // empty when not found
    std::string problem;  // why it cannot be started, when not found
};

// Finds a program file: a bare name in the current directory, then in the
// running program's own directory; a name with a directory only there. The
// name matches regardless of case, and "NAME.EXE" also finds "NAME".
FoundProgram findProgramFile(const std::string& name, const std::string& currentDirectory,
                             const std::string& ownDirectory);

// Directory of the running program's file.
std::string ownDirectory();

// Hands the record to a new process image in place of this one. Returns
// only by throwing StartError when the file cannot be started; `beforeExec`
// runs just before the exec (it hands the terminal back) and `afterFailure`
// when the exec failed.
void execWithRecord(const std::string& name, const HandOver& handOver, const std::function<void()>& beforeExec,
                    const std::function<void()>& afterFailure);

// The program's arguments joined by single blanks, as typed.
std::string commandLineTailOf(int argc, char** argv);

}  // namespace rvt
