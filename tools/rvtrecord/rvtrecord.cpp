// The record viewer, the suite's interface to the shop's own programs.
//
//   rvtrecord            prints the record it received in readable form:
//                        every member by name, every text of an array that is
//                        not empty by name and index, as --set names them
//   rvtrecord --json     prints it as one JSON object
//   rvtrecord --schema   prints the JSON Schema of that object
//   rvtrecord start [--from FILE] [--set MEMBER=VALUE]... [--redraw] PROGRAM [TAIL...]
//                        starts a program with the record
//
// Linked or copied under the name of a program outside the system, it shows
// what that program would receive, and its arguments are that program's
// command tail.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_end.h"
#include "shared/chain_settings.h"
#include "rvtrecord/exit_status.h"
#include "rvtrecord/record_json.h"
#include "shared/handover.h"
#include "shared/record_transport.h"
#include "shared/program.h"
#include "shared/program_help.h"
#include "text/report_text.h"

namespace {

// The whole numbers that six significant digits write in full: below a
// million, "%.6g" writes a whole number as its digits alone.
constexpr double kWrittenInFullBelow = 1e6;

// A number in six significant digits ("%.6g"), as the record's values read
// best, appended to `out` (written without a stream, whose locale the
// viewer would build and keep in its memory). The record's numbers are
// mostly whole and small, and those are written as their digits, which is
// what "%.6g" writes for them, without formatting a floating-point number.
void appendNumber(std::string& out, double v) {
    if (v > -kWrittenInFullBelow && v < kWrittenInFullBelow) {
        const auto whole = static_cast<std::int32_t>(v);
        // Minus zero is written "-0", as "%.6g" writes it.
        if (static_cast<double>(whole) == v && !(whole == 0 && std::signbit(v))) {
            out += std::to_string(whole);
            return;
        }
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.6g", v);
    out.append(text, static_cast<std::size_t>(length));
}
void appendNumber(std::string& out, float v) { appendNumber(out, static_cast<double>(v)); }
void appendNumber(std::string& out, std::int16_t v) { out += std::to_string(v); }

struct Printer {
    std::string out;

    // "name = " in front of a member's value.
    void named(std::string_view name) {
        out += name;
        out += " = ";
    }
    void operator()(const char* name, const rvt::Text& t) {
        named(name);
        rvt::appendQuoted(out, t);
        out += '\n';
    }
    void operator()(const char* name, float v) {
        named(name);
        appendNumber(out, v);
        out += '\n';
    }
    template <typename T, std::size_t N>
    void operator()(const char* name, const std::array<T, N>& a) {
        if constexpr (std::is_same_v<T, rvt::Text>) {
            // Every entry that is not empty, named as --set takes it:
            // "slots[66]", "hourLabels[20]".
            for (std::size_t i = 0; i < N; ++i) {
                if (a[i].empty()) continue;
                out += name;
                out += '[';
                out += std::to_string(i);
                out += "] = ";
                rvt::appendQuoted(out, a[i]);
                out += '\n';
            }
        } else {
            out += name;
            out += " =";
            for (const T& item : a) {
                out += ' ';
                appendNumber(out, item);
            }
            out += '\n';
        }
    }
};

namespace status = rvt::viewer_status;

constexpr const char* kOwnName = "rvtrecord";
constexpr const char* kUsage =
    "use: rvtrecord, rvtrecord --json, rvtrecord --schema, or rvtrecord start [--from FILE] [--set MEMBER=VALUE]... "
    "[--redraw] PROGRAM [TAIL...]";

// A report on standard error, one line with its control characters
// escaped, for the arguments, which are refused before the program's frame
// reads anything; the frame reports every later end.
void reportArguments(const std::string& self, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", rvt::printable(self).c_str(), rvt::printable(text).c_str());
}

// The longest JSON a record can take: every byte of the longest record
// written as a six-character escape, with room for the names.
std::size_t longestJsonSize() { return 6 * rvt::longestRecordSize() + (1u << 20); }

// A file named for input that cannot be read: there is no input.
class InputMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of a file, or of standard input for "-", never more than the
// JSON of the longest record.
std::string readJsonFile(const std::string& name) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const auto failed = [&](int error) { return InputMissing("cannot read " + name + ": " + std::strerror(error)); };
    if (fd < 0) throw failed(errno);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (!standardInput) close(fd);
        throw failed(EISDIR);
    }
    const std::size_t limit = longestJsonSize();
    std::string text;
    // A file's size known, its text takes that much and no more: grown by
    // doubling it could take twice.
    if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit) {
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            if (!standardInput) close(fd);
            throw failed(error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            if (!standardInput) close(fd);
            throw rvt::RecordInputError(name + " is larger than the JSON of the longest record (" +
                                        std::to_string(limit) + " bytes)");
        }
    }
    if (!standardInput) close(fd);
    return text;
}

// What `rvtrecord start` was asked to do.
struct StartRequest {
    std::optional<std::string> from;       // the JSON file, "-" for standard input
    std::vector<std::string> assignments;  // MEMBER=VALUE, in order
    bool redraw = false;                   // the terminal no longer shows the record's screen
    std::string program;
    std::vector<std::string> tail;
};

std::optional<StartRequest> startRequestOf(const std::vector<std::string>& args, std::string& problem) {
    StartRequest request;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--from" || a == "--set") {
            if (i + 1 == args.size()) {
                problem = a + " wants a value";
                return std::nullopt;
            }
            if (a == "--from") {
                if (request.from) {
                    problem = "--from is given twice";
                    return std::nullopt;
                }
                request.from = args[++i];
            } else {
                request.assignments.push_back(args[++i]);
            }
        } else if (a == "--redraw") {
            request.redraw = true;
        } else if (a.size() > 1 && a[0] == '-') {
            problem = "start has no option " + a;
            return std::nullopt;
        } else {
            break;
        }
    }
    if (i == args.size()) {
        problem = "start wants the program to start";
        return std::nullopt;
    }
    request.program = args[i];
    request.tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    return request;
}

// The terminal's part in a start from the viewer, which never takes the
// terminal: nothing to release or take again.
class UntouchedTerminal final : public rvt::TerminalHandOff {
public:
    void release(rvt::NextProgram) override {}
    void reclaim() override {}
    std::optional<termios> chainOriginalMode() const override { return std::nullopt; }
    std::string unreadKeys() const override { return {}; }
};

// An end of the viewer's own: reported, and nothing is started.
rvt::ProgramEnd endWith(const std::string& report, int exitStatus) {
    return rvt::ProgramEnd(report, rvt::ProgramEnd::Screen::CanBeDrawn, exitStatus);
}

// The viewer's status for a program it cannot start.
int statusOf(rvt::StartError::Kind kind) {
    switch (kind) {
        case rvt::StartError::Kind::NotFound: return status::kNotFound;
        case rvt::StartError::Kind::CannotBeStarted: return status::kCannotStart;
        case rvt::StartError::Kind::SystemFailed: return status::kSystemFailed;
    }
    return status::kCannotStart;
}

int start(const StartRequest& request, const rvt::HandOver* received, const rvt::ChainSettings& settings) {
    // The terminal mode is the chain's, whatever file the members come from:
    // the last program of the chain gives the terminal back in it.
    const std::optional<termios> chainMode = received ? received->terminalMode : std::nullopt;
    rvt::HandOver record;
    try {
        if (request.from) {
            record = rvt::recordFromJson(readJsonFile(*request.from), *request.from);
        } else if (received) {
            record = *received;
        }
        for (const auto& assignment : request.assignments) {
            try {
                rvt::setMember(record.state, assignment);
            } catch (const rvt::RecordInputError& e) {
                throw rvt::RecordInputError(std::string("--set ") + e.what());
            }
        }
    } catch (const rvt::RecordInputError& e) {
        throw endWith(e.what(), status::kBadInput);
    } catch (const InputMissing& e) {
        throw endWith(e.what(), status::kNoInput);
    } catch (const std::bad_alloc&) {
        // Reading the input or the JSON in it: the reader takes a small
        // multiple of the input, so a memory limit below that. The system
        // failed, not the input.
        throw endWith("there is not enough memory to read " + request.from.value_or("the settings"),
                      status::kSystemFailed);
    }
    record.terminalMode = chainMode;
    if (request.redraw) record.console.reset();
    UntouchedTerminal terminal;
    try {
        rvt::execWithRecord(request.program, record, terminal, settings.programPath, request.tail);
    } catch (const rvt::StartError& e) {
        throw endWith(e.report(), statusOf(e.kind()));
    }
}

// The record in readable form: every member by name, every entry of an
// array of texts that is not empty by name and index, the screen's cursor
// and colours, the unread keys, and the command tail of the program the
// viewer stands in for.
std::string readable(const std::string& self, const rvt::HandOver* handed, const std::string& commandTail) {
    Printer printer;
    if (!handed) {
        printer.out += "no record handed over\n";
    } else {
        printer.out += "record received by " + self + "\n";
        rvt::forEachMember(handed->state, printer);
        if (handed->console) {
            const auto& c = *handed->console;
            printer.out += "screen: cursor " + std::to_string(c.row) + "," + std::to_string(c.column) +
                           (c.cursorVisible ? " shown" : " hidden") + ", colours " + std::to_string(c.foreground) +
                           " on " + std::to_string(c.background) + "\n";
        }
        if (!handed->unreadKeys.empty()) printer("unreadKeys", handed->unreadKeys);
    }
    if (!commandTail.empty()) printer("command tail", commandTail);
    return printer.out;
}

// The chain ends here, with the record shown: on the terminal below the
// previous program's screen, or with RVT_RECORD_OUT in that file, the
// screen left as the previous program left it.
int view(const std::string& text, const rvt::ChainSettings& settings, rvt::UntakenTerminal& terminal) {
    if (!settings.recordOut) {
        if (const auto failure = terminal.handBackWith(text)) {
            throw endWith("cannot write the record: " + *failure, status::kCannotWrite);
        }
        return status::kSucceeded;
    }
    terminal.handBack();
    const std::string& file = *settings.recordOut;
    const auto cannotWrite = [&file] {
        return endWith("cannot write " + file + ": " + std::strerror(errno), status::kCannotWrite);
    };
    // Created as fopen's "w" creates it (read and write for all, less the
    // umask), or emptied; written without a stream's buffer.
    constexpr mode_t kReadAndWriteForAll = 0666;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, kReadAndWriteForAll);
    if (fd < 0) throw cannotWrite();
    const bool written = rvt::writeWhole(fd, text);
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        if (!written) errno = writeError;
        throw cannotWrite();
    }
    return status::kSucceeded;
}

// Standard output gets `text`, whole.
int printOut(std::string_view text, const char* what) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw endWith(std::string("cannot write the ") + what + ": " + std::strerror(errno), status::kCannotWrite);
    }
    return status::kSucceeded;
}

int printJson(const rvt::HandOver* handed) {
    return printOut(rvt::recordToJson(handed ? *handed : rvt::HandOver{}) + "\n", "record");
}

// What `--help` tells, and the settings the viewer reads: the terminal's
// entry only to write the record below the previous program's screen, and
// neither a display kind nor a tune, as it draws no screen.
constexpr rvt::ProgramHelp kHelp{
    "rvtrecord", "[--json | --schema | start [--from FILE] [--set MEMBER=VALUE]... [--redraw] PROGRAM [TAIL...]]",
    "Shows the record handed over by the program that started it, as text or with\n"
    "--json as one JSON object (--schema prints its JSON Schema); it stands in for\n"
    "the store programs VRMAIN and LOOK, which are not part of this suite. start\n"
    "starts any program the suite's look-up finds, with the record and its members\n"
    "set.",
    "",
    "rvtrecord(1)",
    {rvt::Setting::Terminal, rvt::ChainSetting::ProgramPath, rvt::ChainSetting::RecordOut},
    "Under its own name the arguments are one of the commands above: --json,\n"
    "--schema, or start with its options before PROGRAM; what follows PROGRAM is\n"
    "that program's command tail. Linked under another name (VRMAIN.EXE, LOOK.EXE)\n"
    "every argument is that program's command tail. --help and --version alone\n"
    "answer under either name."};

}  // namespace

// `--help` and `--version` alone.
std::optional<int> helpOrVersion(int argc, char** argv) { return rvt::answerHelpOrVersion(argc, argv, kHelp); }

int main(int argc, char** argv) {
    if (!rvt::openClosedStandardDescriptors()) return status::kSystemFailed;
    if (const auto status = helpOrVersion(argc, argv)) return *status;
    std::string self = argc > 0 ? argv[0] : kOwnName;
    const auto slash = self.rfind('/');
    if (slash != std::string::npos) self = self.substr(slash + 1);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    // Under its own name the arguments are the viewer's commands, checked
    // before anything is read; under another they are that program's tail.
    const bool standIn = self != kOwnName;
    std::optional<StartRequest> request;
    const bool json = !standIn && args.size() == 1 && args[0] == "--json";
    // The schema is the same whatever record came: printed without taking it.
    if (!standIn && args.size() == 1 && args[0] == "--schema") {
        const std::string_view schema = rvt::recordJsonSchema();
        if (std::fwrite(schema.data(), 1, schema.size(), stdout) != schema.size() || std::fflush(stdout) != 0) {
            reportArguments(self, std::string("cannot write the schema: ") + std::strerror(errno));
            return status::kCannotWrite;
        }
        return status::kSucceeded;
    }
    if (!standIn && !args.empty() && !json) {
        std::string problem;
        if (args[0] == "start") request = startRequestOf({args.begin() + 1, args.end()}, problem);
        else if (args[0] == "--json" || args[0] == "--schema") problem = args[0] + " takes no arguments";
        else problem = "unknown command " + args[0];
        if (!request) {
            reportArguments(self, problem + "; " + kUsage);
            return status::kUsage;
        }
    }

    const std::string commandTail = standIn ? rvt::commandLineTailOf(argc, argv) : std::string();
    // A record handed over that cannot be taken over is refused input too.
    const rvt::FrameStatuses statuses{.recordRefused = status::kBadInput,
                                      .noRecordCame = status::kNoInput,
                                      .outOfMemory = status::kSystemFailed};
    return rvt::runScreenlessProgramIn(
        rvt::processSurroundings(kHelp.settings), self,
        [&](const rvt::HandOver* handed, const rvt::ChainSettings& settings,
            rvt::UntakenTerminal& terminal) {
            if (request) return start(*request, handed, settings);
            if (json) return printJson(handed);
            return view(readable(self, handed, commandTail), settings, terminal);
        },
        statuses);
}
