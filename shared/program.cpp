#include "program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/video_mode.h"
#include "handover.h"

namespace rvt {

namespace {

// A one-line report on standard error. `onFreshLine`: the cursor already
// stands at the start of a line of its own; otherwise, on a terminal, the
// report starts on the line below the cursor.
void report(const std::string& programName, const std::string& text, bool onFreshLine = false) {
    const char* start = !onFreshLine && isatty(STDERR_FILENO) ? "\r\n" : "";
    std::fprintf(stderr, "%s%s: %s\n", start, programName.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace

int runProgram(const char* programName, int argc, char** argv, void (*body)(ProgramContext&), bool withRecord) {
    if (!openClosedStandardDescriptors()) return 1;  // not even a report can be written
    ProgramContext context;
    context.programName = programName;
    context.commandTail = commandLineTailOf(argc, argv);

    std::optional<HandOver> handed;
    int field = 2;
    try {
        field = videoModeField();
        if (withRecord) handed = receiveHandOver();
    } catch (const SettingError& e) {
        report(programName, e.what());
        return 1;
    } catch (const RecordError& e) {
        report(programName, std::string("cannot take over the record of the previous program: ") + e.what());
        return 1;
    }
    if (handed) {
        context.state = std::move(handed->state);
        if (handed->console) context.console.mutableState() = *handed->console;
    }

    // A monochrome adapter shows attributes as a monochrome display does.
    const ColourMode mode = field == 3 ? ColourMode::Monochrome : colourModeFromEnvironment();
    TerminalDevice terminal(mode, handed ? handed->terminalMode : std::nullopt);
    try {
        terminal.start(handed && handed->console ? &*handed->console : nullptr);
    } catch (const std::exception& e) {
        report(programName, e.what());
        return 1;
    }
    context.terminal = &terminal;
    context.console.setDevice(&terminal);

    try {
        body(context);
        terminal.leave(context.console.state());
        if (const auto failure = terminal.outputFailure()) {
            report(context.programName, OutputFailed(*failure).what());
            return 1;
        }
        return context.exitStatus;
    } catch (const RuntimeError& e) {
        const bool below = terminal.leaveForReport(context.console.state());
        const int line = e.line() == kLineOfCaller ? context.line : e.line();
        report(context.programName,
               errorNumberText(e.number()) + " (error " + std::to_string(e.number()) + ") in line " +
                   std::to_string(line) + ": " + e.what(),
               below);
    } catch (const std::exception& e) {
        // A program that cannot be started, keys that ended or could not be
        // read, a screen that could not be shown.
        const bool below = terminal.leaveForReport(context.console.state());
        report(context.programName, e.what(), below);
    }
    return 1;
}

void startProgram(ProgramContext& context, const std::string& fileName) {
    HandOver handOver;
    handOver.state = context.state;
    handOver.console = context.console.state();
    handOver.terminalMode = context.terminal ? context.terminal->chainOriginal() : std::nullopt;
    execWithRecord(
        fileName, handOver,
        [&] {
            if (context.terminal) context.terminal->leaveForExec(context.console.mutableState());
        },
        [&] {
            if (context.terminal) context.terminal->resumeAfterFailedExec();
        });
    // execWithRecord only comes back by throwing.
    std::abort();
}

}  // namespace rvt
