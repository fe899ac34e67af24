// Starting the next program of the chain, and taking over the record that
// the previous one handed on.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/program_end.h"
#include "console/settings.h"
#include "program_lookup.h"
#include "record_codec.h"

namespace rvt {

// How long a record may take to come through a pipe, a socket or a
// device. The suite hands over a file, which takes no time, and a pipe
// that a program fills has its record in far less; one that stays open
// and silent must not hold a program before it has drawn or reported.
inline constexpr std::chrono::milliseconds kRecordArrivalLimit = std::chrono::seconds(5);

// The record handed over by the previous program on the descriptor that
// `descriptor` names (the settings' RVT_HANDOVER_FD), or null when the
// program was started from the shell (the variable unset or empty). A
// damaged record, or none on the descriptor (not open, empty, a terminal,
// a stream that gives none within `arrivalLimit`), throws RecordError.
// The record is made only when there is one: it is larger than a program
// without it needs for all the rest of its stack.
std::unique_ptr<HandOver> receiveHandOver(const std::optional<std::string>& descriptor,
                                          std::chrono::milliseconds arrivalLimit = kRecordArrivalLimit);

// Writes all of `bytes` on `fd`, across short writes and interrupted calls;
// false where the descriptor takes no more (errno says why).
bool writeWhole(int fd, std::string_view bytes);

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

// The program's arguments joined by single blanks, as typed.
std::string commandLineTailOf(int argc, char** argv);

}  // namespace rvt
