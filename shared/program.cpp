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
// report starts on the line below the cursor. What came from outside is
// shown escaped.
void report(const std::string& programName, const std::string& text, bool onFreshLine = false) {
    const char* start = !onFreshLine && isatty(STDERR_FILENO) ? "\r\n" : "";
    std::fprintf(stderr, "%s%s: %s\n", start, printable(programName).c_str(), printable(text).c_str());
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
    execWithRecord(fileName, handOver, terminal_);
    // execWithRecord only comes back by throwing.
    std::abort();
}

int runProgram(const char* programName, int argc, char** argv, ProgramBody body, const ProgramHelp& help,
               RecordSource source) {
    if (!openClosedStandardDescriptors()) return 1;  // not even a report can be written
    if (const auto status = answerHelpOrVersion(argc, argv, help)) return *status;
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
