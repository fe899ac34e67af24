#include "error_screen.h"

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

ErrorChoice errorScreen(Console& console, const SharedState& record, ScreenHeader& header, ErrorReport& report,
                        const RuntimeError& error) {
    ProgramLine line(kErrorScreenLine + 10);
    auto step = [&line](int n) { line.moveTo(kErrorScreenLine + 10 * n); };
    const auto& codes = record.colourCodes;
    auto pair = [&](int k) { console.setColours(codes[2 * k - 1], codes[2 * k]); };
    const std::string number = compactNumberText(error.number());
    const std::string loop = compactNumberText(report.loopIndex);
    const std::string second = compactNumberText(report.secondIndex);

    // The tune plays while the screen is drawn.
    if (record.soundSetting != "OFF") console.playTune(kErrorTune);
    step(2);
    console.setTextWindow(1, 25);
    step(3);
    header.settings.style = 3;
    header.settings.title = "ERROR DETECTED";
    header.draw(console, record);
    step(4);
    pair(1);
    console.setCursor(23, 1);
    // The second text does not fit on the rest of row 23 and starts row 24.
    console.writeText("Note:  If you can't reset from this error by pressing [ENTER], press [X] to");
    console.writeText("re-start the program.");
    step(5);
    console.setCursor(3, 1);
    console.writeText("           ERROR NUMBER: ");
    pair(3);
    console.writeText(" ");
    console.writeText(number);
    console.writeText("/");
    console.writeText(loop);
    console.writeText("/");
    console.writeText(second);
    console.writeLine(" ");
    pair(1);
    step(6);
    console.writeLine();
    console.writeText("         ON LINE NUMBER: ");
    pair(3);
    console.writeLine(numberText(static_cast<float>(error.line())));
    pair(1);
    // An empty line, then a label in pair 1 and a text between blanks in pair 3.
    auto labelledText = [&](const char* label, const std::string& text) {
        console.writeLine();
        console.writeText(label);
        pair(3);
        console.writeText(" ");
        console.writeText(text);
        console.writeLine(" ");
        pair(1);
    };
    step(7);
    labelledText("             IN PROGRAM: ", report.programName);
    step(8);
    if (!report.errorDevice.empty()) labelledText("           ERROR DEVICE: ", report.errorDevice);
    step(9);
    console.writeLine();
    console.writeLine();
    console.writeLine("Record the above information and refer to your user's manual (Appendix F).");
    console.writeLine();
    console.writeText("Press [ENTER] to reset...");
    pair(5);
    console.writeText(glyph::text(glyph::kFullBlock));
    pair(2);
    // The message starts after the counters, whatever the error number's length.
    step(10);
    console.setCursor(3, 34 + static_cast<int>(loop.size() + second.size()));
    pair(3);
    report.currentFileName += " ";
    step(11);
    for (const Message& m : kErrorMessages) {
        if (m.number != error.number()) continue;
        console.writeText(m.text);
        if (m.withFileName) console.writeText(report.currentFileName);
        console.writeLine();
        break;
    }
    step(12);
    pair(2);
    step(13);
    for (;;) {
        const Key key = console.readKey();
        if (key.isLetter('d')) return ErrorChoice::LookUp;
        if (key.isLetter('x')) {
            console.clearScreen();
            return ErrorChoice::End;
        }
        if (key == kEnterKey || key == kEscapeKey) return ErrorChoice::Resume;
        console.writeText(record.wrongKeyText);
    }
}

}  // namespace rvt
