#include "shared/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/program_end.h"
#include "console/terminal.h"
#include "console/settings.h"
#include "shared/error_numbers.h"
#include "shared/record_transport.h"
#include "shared/runtime_error.h"

namespace rvt {

namespace {

// Where a report starts on a terminal.
enum class ReportStart {
    OnTheNextLine,  // the cursor may stand within a line: the report starts on the line below
    AtTheCursor,    // the cursor stands where the report may start (a line of its own, or the previous program's)
};

// A one-line report on `reports`. What came from outside is shown escaped.
void report(int reports, const std::string& programName, const std::string& text, ReportStart start) {
    const bool nextLine = start == ReportStart::OnTheNextLine && isatty(reports) == 1;
    const std::string line = std::string(nextLine ? "\r\n" : "") +
                             printable(programName) + ": " + printable(text) + "\n";
    // In one write where it can be, so that nothing comes between its parts.
    writeWhole(reports, line);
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
    execWithRecord(fileName, handOver, terminal_, programPath_);
}

namespace {

// The record the previous program handed over, when the program takes one.
std::unique_ptr<HandOver> takeOverRecord(RecordSource source, const ChainSettings& settings,
                                         const FrameStatuses& statuses) {
    if (source == RecordSource::Fresh) return nullptr;
    try {
        return receiveHandOver(settings.handOverDescriptor);
    } catch (const RecordError& e) {
        const bool noneCame = e.kind() == RecordError::Kind::NoneCame;
        throw ProgramEnd(std::string("cannot take over the record of the previous program: ") + e.what(),
                         ProgramEnd::Screen::CanBeDrawn, noneCame ? statuses.noRecordCame : statuses.recordRefused);
    }
}

// The report of a run-time error that nobody trapped: its name, number and line.
ProgramEnd untrapped(const RuntimeError& e) {
    return ProgramEnd(errorNumberText(e.number()) + " (error " + std::to_string(e.number()) + ") in line " +
                      std::to_string(e.line()) + ": " + e.what());
}

// What the frame holds of a running program, for its end.
struct Frame {
    // Whether the program draws a screen of its own.
    enum class Kind { DrawsAScreen, Screenless };
    Frame(const ProgramSurroundings& surroundings, const std::string& name, Kind of,
          const FrameStatuses& statusesOfItsEnds = {})
        : outside(surroundings), programName(name), kind(of), statuses(statusesOfItsEnds) {}

    const ProgramSurroundings& outside;
    const std::string& programName;
    const Kind kind;
    const FrameStatuses statuses;
    // The settings, once read.
    std::optional<Settings> settings;
    std::optional<ChainSettings> chainSettings;
    // The record the previous program handed over, once it is taken over:
    // the terminal's mode from before the chain and the previous program's
    // screen, for every way out.
    std::unique_ptr<HandOver> handed;
    std::optional<termios> modeBeforeTheChain() const { return handed ? handed->terminalMode : std::nullopt; }
    const ConsoleState* screenBefore() const { return handed && handed->console ? &*handed->console : nullptr; }
    // A program without a screen of its own, once its body runs: the
    // terminal is in its hands, and the frame leaves it as it is.
    bool terminalWithTheBody = false;
    std::optional<TerminalDevice> terminal;
    bool started = false;  // the terminal has been taken
    std::optional<Console> console;
};

// The normal end: the screen drawn and the terminal handed back; a screen
// that could not be shown is no success.
int endNormally(Frame& frame, int status) {
    frame.terminal->finish(TerminalDevice::WayOut::End, frame.console->state());
    if (const auto failure = frame.terminal->outputFailure()) {
        report(frame.outside.reports, frame.programName, screenNotShown(*failure).report(), ReportStart::OnTheNextLine);
        return 1;
    }
    return status;
}

// The settings to write on the terminal with: `read` where they hold the
// terminal's entry, otherwise the whole settings, read now into `whole`.
const Settings& withTheEntry(const Settings& read, const ProgramSurroundings& surroundings,
                             std::optional<Settings>& whole) {
    if (read.entryRead == TerminalEntryRead::Yes) return read;
    return whole.emplace(surroundings.settings());
}

// A program that ends before it has the terminal (a damaged record, a
// refused setting) still gives it back in the chain's mode. Where a chain
// handed it over, the previous program's screen stays, and the cursor,
// which that program may have hidden, is shown below it for the report.
// True when the cursor was put there.
bool handBackUntaken(const Frame& frame) {
    const bool handedOverByAChain = frame.chainSettings && frame.chainSettings->handOverDescriptor;
    if (!handedOverByAChain) {
        handBackTerminalMode(frame.outside.terminal.input, frame.modeBeforeTheChain());
        return false;
    }
    std::optional<Settings> whole;
    TerminalDevice terminal(withTheEntry(*frame.settings, frame.outside, whole), frame.modeBeforeTheChain(),
                            frame.outside.terminal, frame.outside.clock);
    return terminal.endUntakenForReport(frame.screenBefore());
}

// The end with a report: the screen drawn where it still can be and the
// terminal handed back, the report on a fresh line below the screen. A
// screen that could not be shown is reported too, whatever else ended the
// program: the user saw nothing of it.
int endWithReport(Frame& frame, const ProgramEnd& end) {
    const int reports = frame.outside.reports;
    bool below = false;
    if (!frame.terminal && !frame.terminalWithTheBody) below = handBackUntaken(frame);
    if (frame.started && frame.console && frame.terminal->holdsTheTerminal()) {
        using WayOut = TerminalDevice::WayOut;
        below = frame.terminal->finish(end.screenCanBeDrawn() ? WayOut::Report : WayOut::ReportScreenLost,
                                       frame.console->state());
        const auto failure = frame.terminal->outputFailure();
        if (failure && end.screenCanBeDrawn()) {
            report(reports, frame.programName, screenNotShown(*failure).report(), ReportStart::OnTheNextLine);
        }
    }
    // A program without a screen has written nothing the report must get
    // below: it starts where the previous program left the cursor.
    const bool atTheCursor = below || frame.kind == Frame::Kind::Screenless;
    report(reports, frame.programName, end.report(),
           atTheCursor ? ReportStart::AtTheCursor : ReportStart::OnTheNextLine);
    return end.exitStatus();
}

// The end by a signal, once it has unwound the program: the terminal
// handed back where the program still holds it, then the process ended by
// the signal as it would have ended without a handler, so that its parent
// sees the signal (a shell's status 128 + its number). Where the process
// goes on (a test's), that status is returned.
int endByTheSignal(Frame& frame, const SignalEnd& end) {
    if (frame.terminal && frame.console && frame.terminal->holdsTheTerminal()) {
        frame.terminal->finish(TerminalDevice::WayOut::Signal, frame.console->state());
    }
    if (frame.outside.afterTheTerminal == AfterTheDevice::ProcessEnds) endProcessBySignal(end.signalNumber());
    return 128 + end.signalNumber();
}

// Runs `work` and turns each failure that ends it into a report.
template <class Work>
int endingWithAReport(Frame& frame, Work& work) {
    try {
        return work();
    } catch (const RuntimeError& e) {
        return endWithReport(frame, untrapped(e));
    } catch (const ProgramEnd& end) {
        return endWithReport(frame, end);
    } catch (const std::bad_alloc&) {
        return endWithReport(frame, ProgramEnd("out of memory", ProgramEnd::Screen::CanBeDrawn,
                                               frame.statuses.outOfMemory));
    } catch (const std::exception& e) {
        // Nothing the program foresaw (a thread that cannot be started, an
        // operation the terminal's state refuses): still the terminal
        // handed back and a report.
        return endWithReport(frame, ProgramEnd(e.what()));
    }
}

// Runs `work` and turns each way it ends into the program's end: its
// status, a report for what ended it, or the end by a signal, also one
// that comes while the report's way out hands the terminal back.
template <class Work>
int endingEveryWay(Frame& frame, Work work) {
    try {
        return endingWithAReport(frame, work);
    } catch (const SignalEnd& end) {
        return endByTheSignal(frame, end);
    }
}

}  // namespace

// The one place where a program's settings are read from its environment:
// the terminal's by the console's readSettings, the chain's by
// readChainSettings.
ProgramSurroundings processSurroundings(const ProgramSettingsRead& reads) {
    const SettingsRead terminal = reads.terminal;
    const ChainSettingsRead chain = reads.chain;
    return {[terminal] { return readSettings(terminal); },
            {STDIN_FILENO, STDOUT_FILENO},
            STDERR_FILENO,
            KeyTime::now,
            [terminal] { return readSettingsWithoutTheEntry(terminal); },
            AfterTheDevice::ProcessEnds,
            [chain] { return readChainSettings(chain); }};
}

int runProgram(const char* programName, int argc, char** argv, ProgramBody body, const ProgramHelp& help,
               RecordSource source) {
    if (!openClosedStandardDescriptors()) return 1;  // not even a report can be written
    if (const auto status = answerHelpOrVersion(argc, argv, help)) return *status;
    return runProgramIn(processSurroundings(help.settings), programName, body, commandLineTailOf(argc, argv), source);
}

int runProgramIn(const ProgramSurroundings& surroundings, const std::string& programName, ProgramBody body,
                 const std::string& commandTail, RecordSource source) {
    Frame frame(surroundings, programName, Frame::Kind::DrawsAScreen);
    return endingEveryWay(frame, [&] {
        const Settings& settings = frame.settings.emplace(surroundings.settings());
        const ChainSettings& chainSettings = frame.chainSettings.emplace(surroundings.chainSettings());
        // The record first: it holds the terminal mode to give back.
        frame.handed = takeOverRecord(source, chainSettings, frame.statuses);
        if (settings.refused) throw ProgramEnd(*settings.refused);
        SharedState record;
        if (frame.handed) record = std::move(frame.handed->state);
        const ConsoleState* handedScreen = frame.screenBefore();

        frame.terminal.emplace(settings, frame.modeBeforeTheChain(), surroundings.terminal, surroundings.clock,
                               surroundings.afterTheTerminal);
        // The keys the previous program read and did not take come before
        // any the terminal sends, also those typed while the window is too
        // small and the terminal waits for it at its start.
        if (frame.handed) frame.terminal->takeOverKeys(frame.handed->unreadKeys);
        frame.terminal->start(handedScreen);
        frame.started = true;
        frame.console.emplace(*frame.terminal, raiseIllegalFunctionCall, handedScreen, settings.videoModeField);
        TerminalChainHandOff handOff(*frame.terminal, *frame.console);
        ProgramChain chain(handOff, chainSettings.programPath);

        const int status = body(*frame.console, record, chain, commandTail);
        return endNormally(frame, status);
    });
}

UntakenTerminal::UntakenTerminal(const Settings& settings, const HandOver* handed,
                                 const ProgramSurroundings& surroundings)
    : settings_(settings),
      modeBeforeTheChain_(handed ? handed->terminalMode : std::nullopt),
      shown_(handed && handed->console ? &*handed->console : nullptr),
      surroundings_(surroundings) {}

TerminalDevice& UntakenTerminal::device(const Settings& settings) {
    if (!device_) device_.emplace(settings, modeBeforeTheChain_, surroundings_.terminal, surroundings_.clock);
    return *device_;
}

// Nothing is written: the mode alone is given back, as a device never
// started gives it back, without one to draw with.
void UntakenTerminal::handBack() { handBackTerminalMode(surroundings_.terminal.input, modeBeforeTheChain_); }

std::optional<std::string> UntakenTerminal::handBackWith(std::string_view text) {
    TerminalDevice& terminal = device(withTheEntry(settings_, surroundings_, withTheEntry_));
    if (terminal.endUntaken(shown_, text)) return std::nullopt;
    return terminal.outputFailure();
}

int runScreenlessProgramIn(const ProgramSurroundings& surroundings, const std::string& programName,
                           const ScreenlessBody& body, const FrameStatuses& statuses) {
    Frame frame(surroundings, programName, Frame::Kind::Screenless, statuses);
    return endingEveryWay(frame, [&] {
        // The terminal's entry is read only where the terminal is written on.
        const Settings& settings = frame.settings.emplace(
            surroundings.settingsWithoutTheEntry ? surroundings.settingsWithoutTheEntry() : surroundings.settings());
        const ChainSettings& chainSettings = frame.chainSettings.emplace(surroundings.chainSettings());
        frame.handed = takeOverRecord(RecordSource::HandedOver, chainSettings, frame.statuses);
        UntakenTerminal terminal(settings, frame.handed.get(), surroundings);
        frame.terminalWithTheBody = true;
        return body(frame.handed.get(), chainSettings, terminal);
    });
}

std::string commandLineTailOf(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace rvt
