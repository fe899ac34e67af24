#include "shared/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/program_end.h"
#include "console/terminal.h"
#include "console/settings.h"
#include "shared/error_numbers.h"

namespace rvt {

namespace {

// A one-line report on standard error. `onFreshLine`: the cursor already
// stands at the start of a line of its own; otherwise, on a terminal, the
// report starts on the line below the cursor. What came from outside is
// shown escaped.
void report(const std::string& programName, const std::string& text, bool onFreshLine = false) {
    const char* start = !onFreshLine && isatty(STDERR_FILENO) ? "\r\n" : "";
    std::fprintf(stderr, "%s%s: %s\n", start, printable(programName).c_str(), printable(text).c_str());
    std::fflush(stderr);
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

std::string printable(std::string_view text) {
    std::string out;
    const auto escape = [&out](unsigned char byte) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    };
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x20 || lead == 0x7F) {
            escape(lead);
            ++i;
            continue;
        }
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, its continuation
        // bytes checked, overlong and surrogate forms refused.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4                                ? 4
                                                                                               : 0;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (byteAt(i + k) & 0xC0) == 0x80;
        if (valid && length == 3) {
            const unsigned char second = byteAt(i + 1);
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        }
        if (valid && length == 4) {
            const unsigned char second = byteAt(i + 1);
            valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        // U+0080 to U+009F: the C1 controls, which terminals may obey.
        const bool c1 = valid && lead == 0xC2 && byteAt(i + 1) < 0xA0;
        if (!valid || c1) {
            const std::size_t bytes = c1 ? 2 : 1;
            for (std::size_t k = 0; k < bytes; ++k) escape(byteAt(i + k));
            i += bytes;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

void ProgramChain::startProgram(const std::string& fileName, const SharedState& record, const Console& console) {
    HandOver handOver;
    handOver.state = record;
    handOver.console = console.state();
    handOver.terminalMode = terminal_.chainOriginalMode();
    handOver.unreadKeys = terminal_.unreadKeys();
    execWithRecord(fileName, handOver, terminal_, programPath_);
    // execWithRecord only comes back by throwing.
    std::abort();
}

namespace {

// The record the previous program handed over, when the program takes one.
std::optional<HandOver> takeOverRecord(RecordSource source, const Settings& settings) {
    if (source == RecordSource::Fresh) return std::nullopt;
    try {
        return receiveHandOver(settings.handOverDescriptor);
    } catch (const RecordError& e) {
        throw ProgramEnd(std::string("cannot take over the record of the previous program: ") + e.what());
    }
}

// The report of a run-time error that nobody trapped: its name, number and line.
ProgramEnd untrapped(const RuntimeError& e) {
    return ProgramEnd(errorNumberText(e.number()) + " (error " + std::to_string(e.number()) + ") in line " +
                      std::to_string(e.line()) + ": " + e.what());
}

// The terminal and the console on it, once they are made.
struct Screen {
    // The terminal's mode from before the chain, once the record is taken over.
    std::optional<termios> modeBeforeTheChain;
    std::optional<TerminalDevice> terminal;
    bool started = false;  // the terminal has been taken
    std::optional<Console> console;
};

// The normal end: the screen drawn and the terminal handed back; a screen
// that could not be shown is no success.
int endNormally(const std::string& programName, Screen& screen, int status) {
    screen.terminal->finish(TerminalDevice::WayOut::End, screen.console->state());
    if (const auto failure = screen.terminal->outputFailure()) {
        report(programName, screenNotShown(*failure).report());
        return 1;
    }
    return status;
}

// The end with a report: the screen drawn where it still can be and the
// terminal handed back, the report on a fresh line below the screen. A
// screen that could not be shown is reported too, whatever else ended the
// program: the user saw nothing of it.
int endWithReport(const std::string& programName, Screen& screen, const ProgramEnd& end) {
    bool below = false;
    // A program that ends before it has the terminal (a damaged record, a
    // refused setting) still gives it back in the chain's mode.
    if (!screen.terminal) handBackTerminalMode(screen.modeBeforeTheChain);
    if (screen.started && screen.console) {
        using WayOut = TerminalDevice::WayOut;
        below = screen.terminal->finish(end.screenCanBeDrawn() ? WayOut::Report : WayOut::ReportScreenLost,
                                        screen.console->state());
        const auto failure = screen.terminal->outputFailure();
        if (failure && end.screenCanBeDrawn()) report(programName, screenNotShown(*failure).report());
    }
    report(programName, end.report(), below);
    return end.exitStatus();
}

}  // namespace

int runProgram(const char* programName, int argc, char** argv, ProgramBody body, const ProgramHelp& help,
               RecordSource source) {
    if (!openClosedStandardDescriptors()) return 1;  // not even a report can be written
    if (const auto status = answerHelpOrVersion(argc, argv, help)) return *status;
    const std::string commandTail = commandLineTailOf(argc, argv);

    Screen screen;
    try {
        const Settings settings = readSettings();
        // The record first: it holds the terminal mode to give back.
        std::optional<HandOver> handed = takeOverRecord(source, settings);
        if (handed) screen.modeBeforeTheChain = handed->terminalMode;
        if (settings.refused) throw ProgramEnd(*settings.refused);
        SharedState record;
        if (handed) record = std::move(handed->state);
        const ConsoleState* handedScreen = handed && handed->console ? &*handed->console : nullptr;

        screen.terminal.emplace(settings, handed ? handed->terminalMode : std::nullopt);
        screen.terminal->start(handedScreen);
        screen.started = true;
        if (handed) screen.terminal->takeOverKeys(handed->unreadKeys);
        screen.console.emplace(*screen.terminal, handedScreen ? *handedScreen : ConsoleState{},
                               settings.videoModeField);
        TerminalChainHandOff handOff(*screen.terminal, *screen.console);
        ProgramChain chain(handOff, settings.programPath);

        const int status = body(*screen.console, record, chain, commandTail);
        return endNormally(programName, screen, status);
    } catch (const RuntimeError& e) {
        return endWithReport(programName, screen, untrapped(e));
    } catch (const ProgramEnd& end) {
        return endWithReport(programName, screen, end);
    } catch (const std::exception& e) {
        // Nothing the program foresaw (memory exhausted, a thread that
        // cannot be started): still the terminal handed back and a report.
        return endWithReport(programName, screen, ProgramEnd(e.what()));
    }
}

}  // namespace rvt
