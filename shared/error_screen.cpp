#include "shared/error_screen.h"

#include "shared/key_choice.h"
#include "screenlib/glyphs.h"

namespace rvt {

namespace {

struct Message {
    std::int16_t number;
    const char* text;
    bool withFileName;
};

// Tested in this order; the first row whose number matches is shown.
constexpr Message kErrorMessages[] = {
    {6, " OVERFLOW ", false},
    {7, " OUT OF MEMORY ", false},
    {11, " DIVISION BY ZERO ", false},
    {53, " FILE NOT FOUND - ", true},
    {61, " DISK FULL - ", true},
    {62, " INPUT PAST END - ", true},
    {68, " DEVICE UNAVAILABLE ", false},
    {70, " DISK WRITE PROTECT ", false},
    {71, " DISK NOT READY - ", true},
    {72, " DISK MEDIA ERROR - ", true},
    {14, " OUT OF STRING SPACE ", false},
    {24, " DEVICE TIMEOUT ", false},
    {25, " DEVICE FAULT ", false},
    {27, " OUT OF PAPER ", false},
};

constexpr char kErrorTune[] = "mB o3 t116 l16;D O2 E";

// The standard text of a whole number without any blank.
std::string compactNumberText(long number) { return std::to_string(number); }

}  // namespace

int armErrorScreen(Console& console, const SharedState& record, ScreenHeader& header, ErrorReport& report,
                   ProgramChain& chain, const std::function<void()>& first, const std::function<void()>& restart) {
    bool started = false;
    for (;;) {
        try {
            if (!started) {
                started = true;
                first();
            } else {
                restart();
            }
            return 0;
        } catch (const RuntimeError& error) {
            const ErrorChoice choice = errorScreen(console, record, header, report, error);
            if (choice == ErrorChoice::LookUp) chain.startProgram(record.programDirectory + "LOOK.EXE", record, console);
            if (choice == ErrorChoice::End) return 2;
        }
    }
}

namespace {

// The program line of an error screen's step.
constexpr int stepLine(int step) { return kErrorScreenLine + 10 * step; }

// The current colours to colour pair k of the record's integer colour codes.
void setPair(Console& console, const SharedState& record, int k) {
    console.setColours(record.colourCodes[2 * k - 1], record.colourCodes[2 * k]);
}

// Steps 1 to 4: the tune, the whole screen as the window, the header, the note.
void drawErrorFrame(Console& console, const SharedState& record, ScreenHeader& header) {
    ProgramLine line(stepLine(1));
    // The tune plays while the screen is drawn.
    if (record.soundSetting != "OFF") console.playTune(kErrorTune);
    line.moveTo(stepLine(2));
    console.setTextWindow(1, 25);
    line.moveTo(stepLine(3));
    header.settings.style = 3;
    header.settings.title = "ERROR DETECTED";
    header.draw(console, record);
    line.moveTo(stepLine(4));
    setPair(console, record, 1);
    console.setCursor(23, 1);
    // The second text does not fit on the rest of row 23 and starts row 24.
    console.writeText("Note:  If you can't reset from this error by pressing [ENTER], press [X] to");
    console.writeText("re-start the program.");
}

// An empty line, then a label in pair 1 and a text between blanks in pair 3.
void writeLabelled(Console& console, const SharedState& record, const char* label, const std::string& text) {
    console.writeLine();
    console.writeText(label);
    setPair(console, record, 3);
    console.writeText(" ");
    console.writeText(text);
    console.writeLine(" ");
    setPair(console, record, 1);
}

// Steps 5 to 8: the error's number and counters, its line, the program, the device.
void drawErrorFigures(Console& console, const SharedState& record, const ErrorReport& report,
                      const RuntimeError& error) {
    ProgramLine line(stepLine(5));
    console.setCursor(3, 1);
    console.writeText("           ERROR NUMBER: ");
    setPair(console, record, 3);
    console.writeText(" " + compactNumberText(error.number()) + "/" + compactNumberText(report.loopIndex) + "/" +
                      compactNumberText(report.secondIndex));
    console.writeLine(" ");
    setPair(console, record, 1);
    line.moveTo(stepLine(6));
    console.writeLine();
    console.writeText("         ON LINE NUMBER: ");
    setPair(console, record, 3);
    console.writeLine(numberText(static_cast<float>(error.line())));
    setPair(console, record, 1);
    line.moveTo(stepLine(7));
    writeLabelled(console, record, "             IN PROGRAM: ", report.programName);
    line.moveTo(stepLine(8));
    if (!report.errorDevice.empty()) writeLabelled(console, record, "           ERROR DEVICE: ", report.errorDevice);
}

// Steps 9 to 12: the prompt and its block, then the message after the counters.
void drawErrorMessage(Console& console, const SharedState& record, ErrorReport& report, const RuntimeError& error) {
    ProgramLine line(stepLine(9));
    console.writeLine();
    console.writeLine();
    console.writeLine("Record the above information and refer to your user's manual (Appendix F).");
    console.writeLine();
    console.writeText("Press [ENTER] to reset...");
    setPair(console, record, 5);
    console.writeText(glyph::text(glyph::kFullBlock));
    setPair(console, record, 2);
    // The message starts after the counters, whatever the error number's length.
    line.moveTo(stepLine(10));
    const std::size_t counters =
        compactNumberText(report.loopIndex).size() + compactNumberText(report.secondIndex).size();
    console.setCursor(3, 34 + static_cast<int>(counters));
    setPair(console, record, 3);
    report.currentFileName += " ";
    line.moveTo(stepLine(11));
    for (const Message& m : kErrorMessages) {
        if (m.number != error.number()) continue;
        console.writeText(m.text);
        if (m.withFileName) console.writeText(report.currentFileName);
        console.writeLine();
        break;
    }
    line.moveTo(stepLine(12));
    setPair(console, record, 2);
}

// Step 13: the user's choice; every other key writes the record's wrong-key text.
ErrorChoice awaitErrorChoice(Console& console, const SharedState& record) {
    static constexpr KeyChoice<ErrorChoice> kKeys[] = {
        {Key::character('d'), ErrorChoice::LookUp},
        {Key::character('x'), ErrorChoice::End},
        {kEnterKey, ErrorChoice::Resume},
        {kEscapeKey, ErrorChoice::Resume},
    };
    ProgramLine line(stepLine(13));
    const ErrorChoice choice = awaitChoice(console, kKeys, [&] { console.writeText(record.wrongKeyText); });
    if (choice == ErrorChoice::End) console.clearScreen();
    return choice;
}

}  // namespace

ErrorChoice errorScreen(Console& console, const SharedState& record, ScreenHeader& header, ErrorReport& report,
                        const RuntimeError& error) {
    drawErrorFrame(console, record, header);
    drawErrorFigures(console, record, report, error);
    drawErrorMessage(console, record, report, error);
    return awaitErrorChoice(console, record);
}

}  // namespace rvt
