#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cstring>

#include "keydecoder.h"
#include "renderer.h"
#include "signal_events.h"
#include "sound/speaker.h"
#include "terminal_mode.h"
#include "terminal_output.h"

namespace rvt {

namespace {

// The window's size as the terminal reports it: columns, rows.
std::optional<std::pair<int, int>> windowSize(int output) {
    winsize size{};
    if (ioctl(output, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return std::pair<int, int>{size.ws_col, size.ws_row};
}

std::optional<int> widthOf(const std::optional<std::pair<int, int>>& size) {
    return size ? std::optional<int>(size->first) : std::nullopt;
}

bool tooSmall(const std::optional<std::pair<int, int>>& size) {
    return size && (size->first < kColumns || size->second < kRows);
}

bool largerThanTheScreen(const std::optional<std::pair<int, int>>& size) {
    return size && (size->first > kColumns || size->second > kRows);
}

std::string sizeText(const std::pair<int, int>& size) {
    return std::to_string(size.first) + " x " + std::to_string(size.second);
}

// The end of a program whose window stays too small for the screen: refused
// at its start, or given up while its notice showed.
ProgramEnd windowTooSmall(const std::pair<int, int>& size) {
    return ProgramEnd("this program needs a terminal of 80 x 25; this one is " + sizeText(size) +
                          ": make the window larger and start the program again",
                      ProgramEnd::Screen::Lost);
}

// How long a terminal asked to grow is given to do it: a window manager
// answers within some tenths of a second, also over a remote connection.
constexpr int kGrowWaitMs = 1000;
constexpr int kGrowCheckMs = 10;

// xterm's window-size request (XTWINOPS 8: rows, columns) is asked only of a
// terminal whose entry says it follows xterm's extensions (XT), and not
// inside tmux or GNU screen, which keep their panes' sizes themselves.
bool takesWindowSizeRequest(const Settings& settings) {
    return settings.terminal.xtermLike && !settings.insideMultiplexer;
}

// Where the device stands with the terminal: the one state every
// operation is checked against (see Parts::require).
enum class Hold {
    NotStarted,  // made, not yet started: it may be given keys, or end without taking the terminal
    Held,        // started: the keyboard and the signals are this program's
    Lent,        // released for an exec, until it is reclaimed (the exec failed) or the program ends
    HandedBack,  // handed back for good: nothing more is drawn, read or sounded
};

// How a refusal names the state the device is in.
const char* standingIn(Hold hold) {
    switch (hold) {
        case Hold::NotStarted: return "the terminal has not been taken";
        case Hold::Held: return "the terminal is held";
        case Hold::Lent: return "the terminal is lent for the exec of another program";
        case Hold::HandedBack: return "the terminal has been handed back";
    }
    return "";
}

// The steps of a way out of the terminal.
struct WayOutSteps {
    enum class Cursor { Shown, AsTheProgramLeftIt, BelowTheScreen };
    bool drawsScreen = false;  // the screen as it stands (where the window holds it)
    Cursor cursor = Cursor::Shown;
    bool waitsBriefly = false;     // a terminal that takes nothing is not waited on long (the program is ending by force)
    bool keepsSuiteMode = false;   // the keyboard stays in the suite's mode, the ending signals blocked across the exec
    bool removesHandlers = false;  // the signal handlers go (the terminal is lent, or the program ends by a signal)
    bool checksOutput = false;     // a screen that could not be shown ends the program here
    Hold after = Hold::HandedBack;  // where the device stands once the way out is done
};

// Every way out's steps, in one place.
WayOutSteps stepsOf(TerminalDevice::WayOut way) {
    using W = TerminalDevice::WayOut;
    using C = WayOutSteps::Cursor;
    switch (way) {
        case W::End: return {.drawsScreen = true, .cursor = C::Shown};
        case W::Report: return {.drawsScreen = true, .cursor = C::BelowTheScreen};
        case W::ReportScreenLost: return {.drawsScreen = false, .cursor = C::Shown};
        case W::LendToSuite:
            return {.drawsScreen = true, .cursor = C::AsTheProgramLeftIt, .keepsSuiteMode = true,
                    .removesHandlers = true, .checksOutput = true, .after = Hold::Lent};
        case W::LendOutside:
            return {.drawsScreen = true, .cursor = C::AsTheProgramLeftIt, .removesHandlers = true,
                    .checksOutput = true, .after = Hold::Lent};
        case W::Signal:
            return {.drawsScreen = true, .cursor = C::Shown, .waitsBriefly = true, .removesHandlers = true};
        case W::Suspend: return {.drawsScreen = false, .cursor = C::Shown, .after = Hold::Held};
    }
    return {};
}

// Whether a way out ends the program (finish takes only these).
bool isAnEnd(TerminalDevice::WayOut way) {
    using W = TerminalDevice::WayOut;
    return way == W::End || way == W::Report || way == W::ReportScreenLost || way == W::Signal;
}

// The cursor at the start of the row below the lowest row drawn; none when
// nothing was drawn. Made on the heap, and only on a way out with a
// report: every other way out would carry a second screen's room on its
// stack.
std::unique_ptr<ConsoleState> cursorBelowTheScreen(const ConsoleState& state) {
    int lowest = 0;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (state.owned[i]) lowest = static_cast<int>(i / kColumns) + 1;
    }
    if (lowest == 0) return nullptr;
    auto end = std::make_unique<ConsoleState>(state);
    end->row = lowest;
    end->column = 1;
    end->pendingWrap = false;
    end->cursorPlaced = true;
    return end;
}

}  // namespace

class TerminalDevice::Parts {
public:
    Parts(const Settings& settings, std::optional<termios> modeToRestore, TerminalDescriptors descriptors,
          KeyClock clock, AfterTheDevice after);
    ~Parts();

    void start(const ConsoleState* shown);
    void present(const ConsoleState& state);
    Key readKey();
    std::optional<Key> pollKey();
    void sound(const Tune& tune);
    bool finish(WayOut way, const ConsoleState& state);
    bool endUntaken(const ConsoleState* shown, std::string_view text);
    bool endUntakenForReport(const ConsoleState* shown);
    std::optional<std::string> outputFailure() const { return writer_.failure(); }
    void release(const ConsoleState& state, LentMode mode);
    void reclaim();
    void takeOverKeys(std::string_view bytes);
    std::string unreadKeys() const;
    std::optional<termios> modeToRestore() const { return mode_.toGiveBack(); }
    bool holdsTheTerminal() const { return hold_ == Hold::Held || hold_ == Hold::Lent; }

private:
    // The states in which an operation is allowed.
    using Allowed = std::initializer_list<Hold>;
    // Refuses `operation` (TerminalStateRefusal) unless the device stands
    // in one of the `allowed` states. A refusal changes nothing: the
    // terminal is handed back by the program's end as on every other
    // failure, and at the latest when the device goes.
    void require(Allowed allowed, const char* operation) const;
    // Whether the window holds the 25 x 80 screen.
    enum class Window { Fits, TooSmall };

    bool finishBy(WayOut way, const ConsoleState* state);
    // A window too small for the screen when the program starts: its notice
    // shown, and the program waits for the window to grow before it goes
    // on. ESC or Ctrl+C typed meanwhile gives up (windowTooSmall); every
    // other key is kept for the program, as keys typed ahead are.
    // `cursorVisibleBefore`: whether the terminal shows its cursor.
    void waitForTheWindowToGrow(bool cursorVisibleBefore);
    // Whether ESC or Ctrl+C is among the keys typed since the notice showed.
    bool escapeTypedDuringTheNotice();
    // The bytes read while the notice shows, but those typed before it.
    void noteKeysDuringTheNotice(std::string_view bytes);
    // The terminal given back by a program that never started the device.
    void giveBackUntaken();
    // The cursor shown at the start of a line below the 25 rows of `shown`
    // (the previous program's screen, when known), attributes off.
    std::string belowTheScreen(const ConsoleState* shown);
    // Keys typed ahead under `received` (the shell's mode, or the mode the
    // terminal was lent in) wait in the terminal's queue, readable all at
    // once now that line mode is off; where that mode turned a carriage
    // return into a line feed as the terminal received it, a line feed
    // among them is the ENTER that was typed.
    void countLineFeedsReceivedUnder(const std::optional<termios>& received);
    void suspend();
    void stopTune();
    // Takes the signals that came: a resize, Ctrl+Z, a resume as they
    // come; one that ends the program is thrown as a SignalEnd, so that the
    // stack unwinds to the program's frame, which hands the terminal back
    // (on a way out already under way it is thrown once that is done).
    void handleSignals();
    // The window's size taken anew (after a resize): a notice in place of
    // the screen where it is too small. Returns the size.
    std::optional<std::pair<int, int>> followWindowSize();
    // After a stop: the window may have changed meanwhile.
    void followWindowSizeAfterAStop();
    // Waits up to timeoutMs (0: not at all, -1: as long as it takes) for
    // keys or a signal, and reads the keys that wait. True when anything came.
    bool readInput(int timeoutMs);
    // Brings the terminal up to date with the state last presented.
    void show();
    std::optional<Key> takeKey();
    // Throws what ended the keys, once they have ended and none is pending.
    void checkInputEnded() const;
    void checkOutput() const;

    const TerminalDescriptors fds_;
    const KeyClock clock_;
    const AfterTheDevice after_;
    const SpeakerSettings speakerSettings_;
    const bool asksWindowToGrow_;  // xterm's window-size request is understood here
    TerminalMode mode_;
    TerminalOutput writer_;
    std::optional<SignalHandlers> handlers_;
    std::unique_ptr<ScreenRenderer> renderer_;
    bool addressable_ = false;  // a terminal whose cursor is addressed: its size matters
    std::string bell_;
    KeySource keySource_;
    // The terminal's keys, made on first use: a program that reads no key
    // (MENUCARD) never builds them.
    KeyDecoder& keys();
    std::optional<KeyDecoder> decoder_;
    // Key bytes that the terminal had received before this program took it,
    // under a mode that turned a carriage return into a line feed (ICRNL):
    // a line feed among them is the ENTER that was typed.
    int receivedAsLineFeeds_ = 0;
    Hold hold_ = Hold::NotStarted;
    // Back from Ctrl+Z: the SIGCONT that woke it asks for nothing more.
    bool resumedBySuspend_ = false;
    // A way out is under way: a signal that ends the program waits for it.
    bool leaving_ = false;
    // The signal that ends the program, once one has come.
    std::optional<int> endingSignal_;
    Window window_ = Window::Fits;
    // Why the keys ended, once they have: 0 at their plain end, else the
    // system's reason for a failed read.
    std::optional<int> inputEnd_;
    // The screen last presented, and whether the terminal has yet to show it.
    std::optional<ConsoleState> presented_;
    bool presentedShown_ = true;
    std::optional<Tune> tuneToStart_;
    // While the program waits at its start for the window to grow: the keys
    // typed since the notice showed, decoded apart from the program's own
    // (which get every byte) so that ESC and Ctrl+C among them are seen;
    // the bytes that waited before it, which are not looked at; and whether
    // Ctrl+C came as a signal.
    std::optional<KeyDecoder> keysDuringTheNotice_;
    std::size_t typedBeforeTheNotice_ = 0;
    bool gaveUpWaiting_ = false;
    // Last, so that it stops before the writer it rings the bell through goes.
    std::optional<Speaker> speaker_;
};

bool openClosedStandardDescriptors() {
    // One look at the three: a closed descriptor answers POLLNVAL. Nothing
    // is asked for and nothing waited on, so no descriptor is touched.
    pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    const bool looked = poll(standard, std::size(standard), 0) >= 0;
    for (const pollfd& each : standard) {
        const int fd = each.fd;
        const bool closed = looked ? (each.revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        if (!closed) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        // The lowest free descriptor is this one, as the lower ones are open.
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return true;
}

TerminalDevice::Parts::Parts(const Settings& settings, std::optional<termios> modeToRestore,
                             TerminalDescriptors descriptors, KeyClock clock, AfterTheDevice after)
    : fds_(descriptors),
      clock_(std::move(clock)),
      after_(after),
      speakerSettings_(settings.speaker),
      asksWindowToGrow_(takesWindowSizeRequest(settings)),
      mode_(descriptors.input, modeToRestore),
      writer_(descriptors.output),
      keySource_(settings.keys) {
    const TerminalDescription& terminal = settings.terminal;
    if (writer_.toTerminal() && terminal.addressesCursor()) {
        addressable_ = true;
        renderer_ = std::make_unique<Renderer>(terminal, settings.colourMode, settings.locale);
    } else {
        renderer_ = std::make_unique<PlainRenderer>(settings.locale);
    }
    // The bell rings on a terminal; a file or a pipe gets no control character.
    if (writer_.toTerminal()) bell_ = expand(terminal.bellSignal);
}

TerminalDevice::Parts::~Parts() {
    speaker_.reset();
    mode_.giveBack();
    // Gone while lent to the suite (its exec failed and the program ends):
    // the signals held for the next program are the process's again.
    if (hold_ == Hold::Lent && after_ == AfterTheDevice::ProcessGoesOn) letHandledSignalsThrough();
    if (handlers_ && after_ == AfterTheDevice::ProcessEnds) handlers_->leaveToTheProcessEnd();
}

void TerminalDevice::Parts::require(Allowed allowed, const char* operation) const {
    if (std::find(allowed.begin(), allowed.end(), hold_) != allowed.end()) return;
    throw TerminalStateRefusal(std::string("the terminal device cannot ") + operation + ": " + standingIn(hold_));
}

void TerminalDevice::Parts::start(const ConsoleState* shown) {
    require({Hold::NotStarted}, "start");
    const std::optional<termios> found = mode_.noteCurrent();
    std::optional<std::pair<int, int>> size;
    if (addressable_) {
        size = windowSize(fds_.output);
        // A window one row short, the usual default, is asked once to grow.
        const bool oneRowShort = size && size->second == kRows - 1 && size->first >= kColumns;
        if (oneRowShort && asksWindowToGrow_) {
            writer_.write("\x1b[8;" + std::to_string(kRows) + ";" + std::to_string(size->first) + "t");
            for (int waited = 0; waited < kGrowWaitMs && tooSmall(size); waited += kGrowCheckMs) {
                poll(nullptr, 0, kGrowCheckMs);
                size = windowSize(fds_.output);
            }
        }
        // Keys that do not come from the terminal cannot give up a wait for
        // it (nor can a person type them): such a program is refused at once.
        if (tooSmall(size) && !mode_.inputIsTerminal()) {
            mode_.giveBackUntaken();
            hold_ = Hold::HandedBack;
            throw windowTooSmall(*size);
        }
        renderer_->followWindowWidth(widthOf(size));
    }
    speaker_.emplace(speakerSettings_, makeAlsaOutput(), [this](std::string_view bytes) { writer_.write(bytes); },
                     bell_);
    mode_.snapshotForCrash(fds_.output, renderer_->restoreSequence() + (writer_.toTerminal() ? "\r\n" : ""));
    handlers_.emplace();
    hold_ = Hold::Held;
    mode_.takeKeyboard();
    countLineFeedsReceivedUnder(found);
    // Signals that came during the exec that started this program are
    // taken now, with the terminal held.
    letHandledSignalsThrough();
    if (shown) renderer_->adopt(*shown);
    if (!tooSmall(size)) return;
    // Given up, the terminal failed or a signal ended the program
    // meanwhile: the notice stays, and the terminal is handed back before
    // the report or the signal's end.
    const auto handBackWith = [this](WayOut way) {
        keysDuringTheNotice_.reset();
        finishBy(way, nullptr);
    };
    try {
        waitForTheWindowToGrow(shown ? shown->cursorVisible : true);
    } catch (const SignalEnd&) {
        handBackWith(WayOut::Signal);
        throw;
    } catch (const std::exception&) {
        handBackWith(WayOut::ReportScreenLost);
        throw;
    }
}

void TerminalDevice::Parts::waitForTheWindowToGrow(bool cursorVisibleBefore) {
    // Bytes that already wait were typed ahead, before the notice showed:
    // they are the program's, whatever they hold.
    int waiting = 0;
    typedBeforeTheNotice_ = ioctl(fds_.input, FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
    keysDuringTheNotice_.emplace(keySource_());
    auto size = followWindowSize();
    while (window_ == Window::TooSmall) {
        if (const auto now = windowSize(fds_.output); tooSmall(now)) size = now;
        checkOutput();
        if (gaveUpWaiting_ || escapeTypedDuringTheNotice()) throw windowTooSmall(*size);
        if (inputEnd_) {
            if (*inputEnd_ != 0) throw keyboardUnreadable(std::strerror(*inputEnd_));
            throw keyboardInputEnded();
        }
        // Until a key, a resize or another signal comes, or a lone ESC is due.
        int timeout = -1;
        if (auto deadline = keysDuringTheNotice_->deadline()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock_());
            timeout = static_cast<int>(std::max<long long>(0, left.count()) + 1);
        }
        readInput(timeout);
    }
    keysDuringTheNotice_.reset();
    // The notice cleared away (a notice of no text): the program starts on
    // a blank window, as on a terminal the shell has cleared, and the cells
    // it never writes show the terminal's own blank. The cursor is as the
    // previous program or the shell left it.
    writer_.write(renderer_->notice("", kColumns));
    ConsoleState cleared;
    cleared.cursorVisible = cursorVisibleBefore;
    renderer_->adopt(cleared);
    checkOutput();
}

bool TerminalDevice::Parts::escapeTypedDuringTheNotice() {
    while (const auto key = keysDuringTheNotice_->next(clock_())) {
        if (*key == kEscapeKey || *key == kBreakKey) return true;
    }
    return false;
}

void TerminalDevice::Parts::noteKeysDuringTheNotice(std::string_view bytes) {
    const std::size_t typedAhead = std::min(bytes.size(), typedBeforeTheNotice_);
    typedBeforeTheNotice_ -= typedAhead;
    bytes.remove_prefix(typedAhead);
    if (!bytes.empty()) keysDuringTheNotice_->feed(bytes, clock_());
}

void TerminalDevice::Parts::countLineFeedsReceivedUnder(const std::optional<termios>& received) {
    int waiting = 0;
    const bool crBecameLf = received && (received->c_iflag & ICRNL) != 0 && (received->c_iflag & IGNCR) == 0;
    receivedAsLineFeeds_ = 0;
    if (crBecameLf && mode_.keyboardTaken() && ioctl(fds_.input, FIONREAD, &waiting) == 0) {
        receivedAsLineFeeds_ = waiting;
    }
}

void TerminalDevice::Parts::checkOutput() const {
    if (const auto failure = writer_.failure()) throw screenNotShown(*failure);
}

void TerminalDevice::Parts::checkInputEnded() const {
    if (!inputEnd_ || (decoder_ && decoder_->pending())) return;
    if (*inputEnd_ != 0) throw keyboardUnreadable(std::strerror(*inputEnd_));
    throw keyboardInputEnded();
}

void TerminalDevice::Parts::present(const ConsoleState& state) {
    require({Hold::Held}, "draw a screen");
    // Drawn when the program is about to wait (see show), so that a run of
    // keys already waiting is taken without drawing between them. A copy:
    // the screen may be drawn again (after a resize, a resume) when the
    // state it came from has gone.
    presented_ = state;
    presentedShown_ = false;
    checkOutput();
}

void TerminalDevice::Parts::show() {
    if (presentedShown_ && !tuneToStart_) return;
    const bool draw = !presentedShown_;
    presentedShown_ = true;
    if (draw && presented_ && window_ == Window::Fits &&
        writer_.write(renderer_->render(*presented_)) == TerminalOutput::Written::CutShort) {
        // The terminal shows part of it: all of it is drawn again next time.
        renderer_->invalidate(ScreenRenderer::Beyond::AsItWas);
        presentedShown_ = false;
    }
    // A tune that goes with this screen starts now: starting it takes no
    // time from the screen.
    if (tuneToStart_ && speaker_) speaker_->play(*tuneToStart_);
    tuneToStart_.reset();
    checkOutput();
}

KeyDecoder& TerminalDevice::Parts::keys() {
    if (!decoder_) decoder_.emplace(keySource_());
    return *decoder_;
}

void TerminalDevice::Parts::takeOverKeys(std::string_view bytes) {
    require({Hold::NotStarted, Hold::Held}, "take over keys");
    if (!bytes.empty()) keys().feed(bytes, clock_());
}

std::string TerminalDevice::Parts::unreadKeys() const { return decoder_ ? std::string(decoder_->unread()) : std::string(); }

void TerminalDevice::Parts::sound(const Tune& tune) {
    require({Hold::Held}, "sound a tune");
    if (tune.background) {
        tuneToStart_ = tune;
    } else if (speaker_) {
        speaker_->play(tune);
    }
}


void TerminalDevice::Parts::stopTune() {
    tuneToStart_.reset();
    if (speaker_) speaker_->stop();
}

bool TerminalDevice::Parts::finish(WayOut way, const ConsoleState& state) {
    if (!isAnEnd(way)) throw TerminalStateRefusal("the terminal device is lent by release, not by finish");
    // The normal end only from a terminal held; an end after a failure
    // also while it is lent (the exec failed, or the lend itself did).
    if (way == WayOut::End) {
        require({Hold::Held}, "end the program");
    } else {
        require({Hold::Held, Hold::Lent}, "end the program");
    }
    return finishBy(way, &state);
}

bool TerminalDevice::Parts::finishBy(WayOut way, const ConsoleState* state) {
    const WayOutSteps steps = stepsOf(way);
    // Within this way out a signal that ends the program is noted, and
    // thrown once the way out is done; a way out within another (Ctrl+Z
    // taken during the last write) leaves that to the outer one.
    struct Leaving {
        bool& flag;
        const bool before;
        explicit Leaving(bool& f) : flag(f), before(f) { flag = true; }
        ~Leaving() { flag = before; }
    } leaving(leaving_);
    const bool outermost = !leaving.before;
    stopTune();
    // The screen as it stands, unless the window is too small for it: then
    // its notice stays, as on every way out.
    const bool fits = window_ == Window::Fits;
    std::string screen;
    if (steps.drawsScreen && state && fits) screen = renderer_->render(*state);
    std::string restore;
    bool below = false;
    if (steps.cursor == WayOutSteps::Cursor::BelowTheScreen && writer_.toTerminal()) {
        const auto end = fits && state ? cursorBelowTheScreen(*state) : nullptr;
        // A line end after it: the report starts on the row below.
        if (end) restore = renderer_->leaveSequence(*end, true) + "\r\n";
        if (!fits) restore = renderer_->restoreSequence() + "\r\n";
        below = end || !fits;
    }
    if (restore.empty()) {
        restore = state ? renderer_->leaveSequence(*state, steps.cursor != WayOutSteps::Cursor::AsTheProgramLeftIt)
                        : renderer_->restoreSequence();
    }
    if (steps.waitsBriefly) {
        writer_.writeOnTheWayOut(screen, restore);
    } else if (writer_.write(screen + restore) == TerminalOutput::Written::CutShort ||
               (steps.removesHandlers && endingSignalWaiting())) {
        // A signal that ends the program is taken here: taken later (after
        // an exec, say) it would be lost.
        handleSignals();
    }
    if (endingSignal_ && steps.after == Hold::Lent && outermost) {
        // The program ends by it instead of lending the terminal, which it
        // still holds as it did: the frame hands it back.
        throw SignalEnd(*endingSignal_);
    }
    if (steps.keepsSuiteMode) {
        // ENTERs typed ahead under the shell's mode, still queued as line
        // feeds, are the next program's: it is lent the terminal with the
        // translation on, so that it finds them (and the ENTERs typed during
        // the exec) as this program found them.
        if (receivedAsLineFeeds_ > 0) mode_.lendWithEnterAsLineFeed();
        // Ctrl+C, a hang-up or a termination during the exec waits for the
        // next program, which gives the terminal back as it ends.
        blockHandledSignals();
    } else {
        mode_.giveBack();
    }
    if (steps.removesHandlers) handlers_.reset();
    hold_ = steps.after;
    if (hold_ == Hold::HandedBack) mode_.forgetCrashSnapshot();
    if (steps.checksOutput) checkOutput();
    if (endingSignal_ && way != WayOut::Signal && outermost) throw SignalEnd(*endingSignal_);
    return below && !writer_.failure();
}

void TerminalDevice::Parts::giveBackUntaken() {
    // The mode first: what follows comes out as the shell's mode writes it.
    mode_.giveBackUntaken();
    hold_ = Hold::HandedBack;
}

std::string TerminalDevice::Parts::belowTheScreen(const ConsoleState* shown) {
    // The terminal shows the previous program's screen, and its cursor
    // where that program left it.
    if (shown) renderer_->adopt(*shown);
    ConsoleState end = shown ? *shown : ConsoleState{};
    end.row = kRows;
    end.column = 1;
    end.pendingWrap = false;
    end.cursorPlaced = true;
    return renderer_->leaveSequence(end, true) + "\r\n";
}

bool TerminalDevice::Parts::endUntaken(const ConsoleState* shown, std::string_view text) {
    require({Hold::NotStarted}, "end without taking the terminal");
    giveBackUntaken();
    if (text.empty()) return true;
    // On a terminal the text goes on below all 25 rows.
    std::string out = writer_.toTerminal() ? belowTheScreen(shown) : std::string();
    out += text;
    writer_.write(out);
    return !writer_.failure();
}

bool TerminalDevice::Parts::endUntakenForReport(const ConsoleState* shown) {
    require({Hold::NotStarted}, "end without taking the terminal");
    giveBackUntaken();
    if (!writer_.toTerminal()) return false;
    writer_.write(belowTheScreen(shown));
    return !writer_.failure();
}

void TerminalDevice::Parts::suspend() {
    finishBy(WayOut::Suspend, presented_ ? &*presented_ : nullptr);
    // A signal that ends the program came meanwhile: no stop before it.
    if (endingSignal_) return;
    stopAsSuspended();
    // Continued: the keyboard taken again, the screen drawn again in full.
    mode_.takeKeyboard();
    renderer_->invalidate(ScreenRenderer::Beyond::AsItWas);
    presentedShown_ = false;
    resumedBySuspend_ = true;
    followWindowSizeAfterAStop();
}

void TerminalDevice::Parts::handleSignals() {
    for (const int s : takeSignalEvents()) {
        if (s == SIGWINCH) {
            followWindowSize();
            presentedShown_ = false;
        } else if (s == SIGINT && keysDuringTheNotice_) {
            // Ctrl+C while the notice shows at the start gives up the wait,
            // as ESC does.
            gaveUpWaiting_ = true;
        } else if (s == SIGTSTP) {
            suspend();
        } else if (s == SIGCONT) {
            // Continued after a stop of another kind (SIGSTOP): the keyboard
            // may have been changed meanwhile, and the screen drawn over.
            if (!resumedBySuspend_) {
                mode_.takeKeyboard();
                renderer_->invalidate(ScreenRenderer::Beyond::AsItWas);
                presentedShown_ = false;
                followWindowSizeAfterAStop();
            }
            resumedBySuspend_ = false;
        } else {
            // Every other signal taken ends the program; what came after it
            // no longer matters.
            if (!endingSignal_) endingSignal_ = s;
            break;
        }
    }
    if (endingSignal_ && !leaving_) throw SignalEnd(*endingSignal_);
}

std::optional<std::pair<int, int>> TerminalDevice::Parts::followWindowSize() {
    const auto size = addressable_ ? windowSize(fds_.output) : std::nullopt;
    if (tooSmall(size)) {
        // A notice in place of a half-drawn screen, until the window is
        // large enough again.
        window_ = Window::TooSmall;
        writer_.write(renderer_->notice(
            "The window is " + sizeText(*size) + "; this program needs 80 x 25: make it larger.", size->first));
    } else {
        window_ = Window::Fits;
    }
    renderer_->followWindowWidth(widthOf(size));
    // What was drawn for the size before may have run on past the screen's
    // edge into the cells a larger window has beyond it.
    renderer_->invalidate(largerThanTheScreen(size) ? ScreenRenderer::Beyond::Unknown
                                                    : ScreenRenderer::Beyond::AsItWas);
    return size;
}

void TerminalDevice::Parts::followWindowSizeAfterAStop() {
    // A window too small before the stop or now: the shell may have written
    // over the notice, and the window may have changed size meanwhile.
    const bool tooSmallNow = addressable_ && tooSmall(windowSize(fds_.output));
    if (window_ == Window::TooSmall || tooSmallNow) followWindowSize();
}

bool TerminalDevice::Parts::readInput(int timeoutMs) {
    if (inputEnd_) return false;
    pollfd fds[2] = {{fds_.input, POLLIN, 0}, {signalEventDescriptor(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready <= 0) return false;
    if (fds[1].revents & POLLIN) handleSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        // One byte, or a block when a flood waits: a flood costs one read a
        // block, not one a key, and keys typed ahead stay queued.
        char buffer[kKeyBytesReadAtOnce];
        int waiting = 0;
        std::size_t wanted = 1;
        if (ioctl(fds_.input, FIONREAD, &waiting) == 0 && waiting >= kKeyFloodBytes) {
            wanted = std::min(sizeof buffer, static_cast<std::size_t>(waiting));
        }
        const ssize_t n = read(fds_.input, buffer, wanted);
        for (ssize_t k = 0; k < n && receivedAsLineFeeds_ > 0; ++k, --receivedAsLineFeeds_) {
            if (buffer[k] == '\n') buffer[k] = '\r';
        }
        if (n > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            keys().feed(bytes, clock_());
            if (keysDuringTheNotice_) noteKeysDuringTheNotice(bytes);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // A terminal that hung up (EIO) has ended like a closed pipe;
            // any other failure is reported with its reason.
            inputEnd_ = n < 0 && !(errno == EIO && mode_.inputIsTerminal()) ? errno : 0;
            keys().endOfInput();
        }
    }
    return true;
}

std::optional<Key> TerminalDevice::Parts::takeKey() {
    if (signalEventWaiting()) handleSignals();
    checkOutput();
    auto key = keys().next(clock_());
    // Ctrl+C as a key, where it is no signal (the terminal is not the
    // process's controlling one), ends the program as the signal does.
    if (key && *key == kBreakKey) throw SignalEnd(SIGINT);
    return key;
}

Key TerminalDevice::Parts::readKey() {
    require({Hold::Held}, "read a key");
    for (;;) {
        if (auto key = takeKey()) return *key;
        checkInputEnded();
        // No whole key yet: what already waits is read without waiting.
        if (readInput(0)) continue;
        // Nothing waits: the screen is brought up to date once, and the
        // terminal is waited on, until a key comes or a pending ESC is due.
        show();
        int timeout = -1;
        if (auto deadline = keys().deadline()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *deadline - clock_());
            timeout = static_cast<int>(std::max<long long>(0, left.count()) + 1);
        }
        readInput(timeout);
    }
}

std::optional<Key> TerminalDevice::Parts::pollKey() {
    require({Hold::Held}, "read a key");
    // Returns at once: a key that has come, or none.
    if (auto key = takeKey()) return key;
    checkInputEnded();
    if (readInput(0)) {
        if (auto key = takeKey()) return key;
        checkInputEnded();
    }
    show();
    return std::nullopt;
}

void TerminalDevice::Parts::reclaim() {
    require({Hold::Lent}, "take the terminal again");
    handlers_.emplace();
    hold_ = Hold::Held;
    const std::optional<termios> lent = mode_.noteCurrent();
    mode_.takeKeyboard();
    countLineFeedsReceivedUnder(lent);
    letHandledSignalsThrough();
}

void TerminalDevice::Parts::release(const ConsoleState& state, LentMode mode) {
    require({Hold::Held}, "lend the terminal");
    presented_ = state;
    presentedShown_ = true;
    finishBy(mode == LentMode::SuiteMode ? WayOut::LendToSuite : WayOut::LendOutside, &state);
}

TerminalDevice::TerminalDevice(const Settings& settings, std::optional<termios> modeToRestore,
                               TerminalDescriptors descriptors, KeyClock clock, AfterTheDevice after)
    : parts_(std::make_unique<Parts>(settings, modeToRestore, descriptors, std::move(clock), after)) {}
TerminalDevice::~TerminalDevice() = default;
void TerminalDevice::start(const ConsoleState* shown) { parts_->start(shown); }
void TerminalDevice::present(const ConsoleState& state) { parts_->present(state); }
Key TerminalDevice::readKey() { return parts_->readKey(); }
std::optional<Key> TerminalDevice::pollKey() { return parts_->pollKey(); }
void TerminalDevice::sound(const Tune& tune) { parts_->sound(tune); }
bool TerminalDevice::finish(WayOut way, const ConsoleState& state) { return parts_->finish(way, state); }
bool TerminalDevice::endUntaken(const ConsoleState* shown, std::string_view text) {
    return parts_->endUntaken(shown, text);
}
bool TerminalDevice::endUntakenForReport(const ConsoleState* shown) { return parts_->endUntakenForReport(shown); }
std::optional<std::string> TerminalDevice::outputFailure() const { return parts_->outputFailure(); }
void TerminalDevice::release(const ConsoleState& state, LentMode mode) { parts_->release(state, mode); }
void TerminalDevice::reclaim() { parts_->reclaim(); }
void TerminalDevice::takeOverKeys(std::string_view bytes) { parts_->takeOverKeys(bytes); }
std::string TerminalDevice::unreadKeys() const { return parts_->unreadKeys(); }
std::optional<termios> TerminalDevice::modeToRestore() const { return parts_->modeToRestore(); }
bool TerminalDevice::holdsTheTerminal() const { return parts_->holdsTheTerminal(); }

void endProcessBySignal(int signalNumber) { endBySignal(signalNumber); }

}  // namespace rvt
