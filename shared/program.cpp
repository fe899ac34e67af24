#include "program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/terminal.h"
#include "console/video_mode.h"
#include "error_numbers.h"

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

// A screen that could not be shown is reported too, whatever else ended the
// program: the user saw nothing of it.
void reportOutputFailure(const std::string& programName, const TerminalDevice& terminal) {
    if (const auto failure = terminal.outputFailure()) report(programName, OutputFailed(*failure).what());
}

// The terminal's part in a hand-over: released with the screen as the
// console holds it, and the mode it is given back in travels with the record.
class TerminalChainHandOff final : public TerminalHandOff {
public:
    TerminalChainHandOff(TerminalDevice& terminal, const Console& console) : terminal_(terminal), console_(console) {}
    void release(NextProgram next) override {
        terminal_.release(console_.state(),
                          next == NextProgram::OfTheSuite ? LentMode::SuiteMode : LentMode::ModeToRestore);
    }
    void reclaim() override { terminal_.reclaim(); }
    std::optional<termios> chainOriginalMode() const override { return terminal_.modeToRestore(); }
    std::string unreadKeys() const override { return terminal_.unreadKeys(); }

private:
    TerminalDevice& terminal_;
    const Console& console_;
};

}  // namespace

void ProgramChain::startProgram(const std::string& fileName, const SharedState& record, const Console& console) {
    HandOver handOver;
    handOver.state = record;
    handOver.console = console.state();
    handOver.terminalMode = terminal_.chainOriginalMode();
    handOver.unreadKeys = terminal_.unreadKeys();
    execWithRecord(fileName, handOver, terminal_);
    // execWithRecord only comes back by throwing.
    std::abort();
}

int runProgram(const char* programName, int argc, char** argv, ProgramBody body, RecordSource source) {
    if (!openClosedStandardDescriptors()) return 1;  // not even a report can be written
    const std::string commandTail = commandLineTailOf(argc, argv);

    // The record first: it holds the terminal mode to give back, should a
    // setting be refused.
    std::optional<HandOver> handed;
    int field = 2;
    try {
        if (source == RecordSource::HandedOver) handed = receiveHandOver();
        field = videoModeField();
    } catch (const SettingError& e) {
        handBackTerminalMode(handed ? handed->terminalMode : std::nullopt);
        report(programName, e.what());
        return 1;
    } catch (const RecordError& e) {
        handBackTerminalMode(std::nullopt);
        report(programName, std::string("cannot take over the record of the previous program: ") + e.what());
        return 1;
    }
    SharedState record;
    if (handed) record = std::move(handed->state);
    const ConsoleState* handedScreen = handed && handed->console ? &*handed->console : nullptr;

    // A monochrome adapter shows attributes as a monochrome display does.
    const ColourMode mode = field == 3 ? ColourMode::Monochrome : colourModeFromEnvironment();
    TerminalDevice terminal(mode, handed ? handed->terminalMode : std::nullopt);
    try {
        terminal.start(handedScreen);
    } catch (const std::exception& e) {
        report(programName, e.what());
        return 1;
    }
    if (handed) terminal.takeOverKeys(handed->unreadKeys);
    Console console(terminal, handedScreen ? *handedScreen : ConsoleState{});
    TerminalChainHandOff handOff(terminal, console);
    ProgramChain chain(handOff);

    try {
        const int status = body(console, record, chain, commandTail);
        terminal.leave(console.state());
        if (const auto failure = terminal.outputFailure()) {
            report(programName, OutputFailed(*failure).what());
            return 1;
        }
        return status;
    } catch (const RuntimeError& e) {
        const bool below = terminal.leaveForReport(console.state());
        reportOutputFailure(programName, terminal);
        report(programName,
               errorNumberText(e.number()) + " (error " + std::to_string(e.number()) + ") in line " +
                   std::to_string(e.line()) + ": " + e.what(),
               below);
    } catch (const std::exception& e) {
        // A program that cannot be started, keys that ended or could not be
        // read, a screen that could not be shown.
        const bool below = terminal.leaveForReport(console.state());
        if (!dynamic_cast<const OutputFailed*>(&e)) reportOutputFailure(programName, terminal);
        report(programName, e.what(), below);
    }
    return 1;
}

}  // namespace rvt
