// Starting the next program of the chain: the program looked up
// (program_lookup.h), the record written where the next one reads it
// (record_transport.h), the terminal lent, the descriptors the next program
// inherits made only the standard ones and the record's, and the exec.
#pragma once

#include <termios.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/program_end.h"
#include "chain_settings.h"
#include "program_lookup.h"
#include "record_codec.h"

namespace rvt {

// Whom the terminal is handed to.
enum class NextProgram {
    OfTheSuite,  // RVT, RVT2 ... RVT6, MENUCARD, DSKPLAN: the terminal stays in the suite's mode
    Outside,     // VRMAIN, LOOK, a program of the shop's own: the terminal as before the chain
};

// Whom the terminal is handed to, by the program's name (with or without a
// directory and ".EXE", in any case): one of the suite's programs with a
// screen, or another (the shop's, or the record viewer).
NextProgram nextProgramNamed(const std::string& name);

// What the hand-over needs of the terminal the program runs on.
class TerminalHandOff {
public:
    virtual ~TerminalHandOff() = default;
    // Just before the exec: the screen shown as the program left it; the
    // terminal in the suite's mode for a program of the suite, so that keys
    // that arrive meanwhile wait for it, and otherwise in the mode it had
    // before the chain began.
    virtual void release(NextProgram next) = 0;
    // After an exec that failed: the terminal taken again for this program.
    virtual void reclaim() = 0;
    // The terminal mode from before the chain's first program, which travels
    // with the record so that the last program can give it back.
    virtual std::optional<termios> chainOriginalMode() const = 0;
    // Key bytes read from the terminal and not taken, which travel with the
    // record so that the next program takes them first.
    virtual std::string unreadKeys() const = 0;
};

// A program that cannot be started: the report names it and says why,
// and the kind tells a caller that ends with a status of its own for each.
class StartError : public ProgramEnd {
public:
    enum class Kind {
        NotFound,         // no file of that name
        CannotBeStarted,  // found, and not to be started or refused by the system
        SystemFailed,     // the record's file cannot be made, the memory ran out
    };
    StartError(std::string report, Kind kind) : ProgramEnd(std::move(report)), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Hands the record to a new process image in place of this one, with the
// terminal released just before; the file is looked for as findProgramFile
// does, with the settings' program path, and `tail` becomes the started
// program's arguments (the programs of the chain start theirs with none).
// Never returns: the process becomes the started program, or, when the
// file cannot be started, StartError is thrown with the terminal taken
// again.
[[noreturn]] void execWithRecord(const std::string& name, const HandOver& handOver, TerminalHandOff& terminal,
                    const std::vector<std::string>& programPath, const std::vector<std::string>& tail = {});

}  // namespace rvt
