#include "frame.h"
#include "handover.h"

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

}  // namespace

std::string compactNumberText(long number) { return std::to_string(number); }

int armErrorScreen(ProgramContext& program, const std::function<void()>& first, const std::function<void()>& restart) {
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
        } catch (RuntimeError& error) {
            error.setLineIfUnknown(program.line);
            // An error on the error screen itself is not trapped again.
            if (errorScreen(program, error) == ErrorChoice::End) return 2;
        }
    }
}

ErrorChoice errorScreen(ProgramContext& program, const RuntimeError& error) {
    Console& console = program.console;
    const auto& codes = program.state.colourCodes;
    auto pair = [&](int k) { console.setColours(codes[2 * k - 1], codes[2 * k]); };
    auto step = [&program](int n) { program.line = frameline::kErrorScreen + 10 * n; };
    const std::string number = compactNumberText(error.number());
    const std::string loop = compactNumberText(program.loopIndex);
    const std::string second = compactNumberText(program.secondIndex);

    step(1);
    if (program.state.soundSetting != "OFF") console.playTune(kErrorTune);
    step(2);
    console.setTextWindow(1, 25);
    step(3);
    program.headerStyle = 3;
    program.headerTitle = "ERROR DETECTED";
    drawHeader(program);
    step(4);
    pair(1);
    console.setCursor(23, 1);
    console.writeText("Note:  If you can't reset from this error by pressing [ENTER], press [X] to", false);
    console.writeText("re-start the program.", false);
    step(5);
    console.setCursor(3, 1);
    console.writeText("           ERROR NUMBER: ", false);
    pair(3);
    console.writeText(" ", false);
    console.writeText(number, false);
    console.writeText("/", false);
    console.writeText(loop, false);
    console.writeText("/", false);
    console.writeText(second, false);
    console.writeText(" ", true);
    pair(1);
    step(6);
    console.writeText("", true);
    console.writeText("         ON LINE NUMBER: ", false);
    pair(3);
    console.writeNumber(static_cast<float>(error.line()), true);
    pair(1);
    // An empty line, then a label in pair 1 and a text between blanks in pair 3.
    auto labelledText = [&](const char* label, const std::string& text) {
        console.writeText("", true);
        console.writeText(label, false);
        pair(3);
        console.writeText(" ", false);
        console.writeText(text, false);
        console.writeText(" ", true);
        pair(1);
    };
    step(7);
    labelledText("             IN PROGRAM: ", program.programName);
    step(8);
    if (!program.errorDevice.empty()) labelledText("           ERROR DEVICE: ", program.errorDevice);
    step(9);
    console.writeText("", true);
    console.writeText("", true);
    console.writeText("Record the above information and refer to your user's manual (Appendix F).", true);
    console.writeText("", true);
    console.writeText("Press [ENTER] to reset...", false);
    pair(5);
    console.writeText("\xDB", false);
    pair(2);
    step(10);
    console.setCursor(3, 34 + static_cast<int>(loop.size() + second.size()));
    pair(3);
    program.currentFileName += " ";
    step(11);
    for (const Message& m : kErrorMessages) {
        if (m.number != error.number()) continue;
        console.writeText(m.text, false);
        if (m.withFileName) console.writeText(program.currentFileName, false);
        console.writeText("", true);
        break;
    }
    step(12);
    pair(2);
    step(13);
    for (;;) {
        const std::string key = console.readKey();
        if (key == "D" || key == "d") startProgram(program, program.state.programDirectory + "LOOK.EXE");
        if (key == "X" || key == "x") {
            console.clearScreen();
            return ErrorChoice::End;
        }
        if (key == "\r" || key == "\x1b") return ErrorChoice::Resume;
        console.writeText(program.state.wrongKeyText, false);
    }
}

}  // namespace rvt
