#include <cmath>

#include "colour_scheme.h"
#include "frame.h"
#include "screenlib/direct_video.h"

namespace rvt {

namespace {

// An array index as the program computes it: the value rounded, checked
// against the array's bounds.
std::size_t checkedIndex(float value, std::size_t size) {
    const float r = std::round(value);
    if (!(r >= 0.0f && r < static_cast<float>(size))) {
        throw RuntimeError(errc::kSubscriptOutOfRange, "array index out of range");
    }
    return static_cast<std::size_t>(r);
}

}  // namespace

void drawHeader(ProgramContext& program) {
    Console& console = program.console;
    const auto& table = program.state.colourTable;
    auto item = [&table](int i) { return roundedEntry(table[i]); };
    auto step = [&program](int n) { program.line = frameline::kHeader + 10 * n; };
    auto rule = [&program]() -> const Text& {
        return program.state.lineStrings[checkedIndex(program.headerStyle, program.state.lineStrings.size())];
    };

    step(1);
    console.setColours(item(13), item(14), 0);
    step(2);
    if (program.headerMode == 0) {
        console.clearScreen();
        program.writeRow = 1;
        program.writeColumn = 1;
        program.writeAttribute = item(27);
        writeDirect(console, 0, rule(), program.writeRow, program.writeColumn, program.writeAttribute);
    }
    step(3);
    if (program.headerTitleColumn == 0) program.headerTitleColumn = 7;
    step(4);
    program.writeAttribute = item(21);
    program.writeColumn = roundedEntry(program.headerTitleColumn);
    writeDirect(console, 0, "  " + program.headerTitle + "  ", program.writeRow, program.writeColumn,
                program.writeAttribute);
    step(5);
    program.writeColumn = 61;
    writeDirect(console, 0, "  " + console.readDateText() + "  ", program.writeRow, program.writeColumn,
                program.writeAttribute);
    step(6);
    if (program.headerMode != 1) {
        step(7);
        program.writeRow = 22;
        program.writeColumn = 1;
        program.writeAttribute = item(27);
        writeDirect(console, 0, rule(), program.writeRow, program.writeColumn, program.writeAttribute);
        step(8);
        const float reference = program.pageRefs[checkedIndex(program.pageIndex, program.pageRefs.size())];
        if (reference != 0) {
            console.setCursor(22, 56);
            console.writeText("  Page Ref:", false);
            console.writeNumber(reference, false);
            console.writeText(" ", false);
        }
    }
    step(9);
    console.setColours(item(3), item(4));
    console.setCursor(3, 1);
    console.setColours(item(3), item(4));
    program.headerTitleColumn = 0;
    program.headerMode = 0;
}

}  // namespace rvt
