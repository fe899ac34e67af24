/*
 * Draws the frame around a program's screen, then leaves colours and cursor ready for the body at
 * row 3. Rules, title and date go straight into the cells through writer_, whose row, column and
 * attribute carry over from one write to the next. The page reference goes through the console's
 * cursor and current colours instead. Mode and title column hold for one completed draw.
 */
#include "shared/header.h"

#include <cmath>

#include "shared/colour_scheme.h"
#include "shared/error_numbers.h"

namespace rvt {

namespace {

// An array index as the program computes it: the value rounded, checked
// against the array's bounds.
std::size_t checkedIndex(float value, std::size_t size) {
    const float r = std::round(value);
    // NaN fails the negated test as well; -0.4 rounds to zero and gives index 0.
    if (!(r >= 0.0f && r < static_cast<float>(size))) {
        throw RuntimeError(errc::kSubscriptOutOfRange, "array index out of range");
    }
    return static_cast<std::size_t>(r);
}

}  // namespace

void ScreenHeader::draw(Console& console, const SharedState& record) {
    ProgramLine line(kHeaderLine + 10);
    auto step = [&line](int n) { line.moveTo(kHeaderLine + 10 * n); };
    auto item = [&record](int i) { return roundedEntry(record.colourTable[i]); };
    auto rule = [&]() -> const Text& {
        return record.lineStrings[checkedIndex(settings.style, record.lineStrings.size())];
    };

    // The screen's colours: pair 7 with a black border.
    console.setColours(item(13), item(14), 0);
    step(2);
    if (settings.mode == 0) {
        console.clearScreen();
        writer_ = {1, 1, item(27)};
        writeDirect(console, rule(), writer_);
    }
    step(3);
    // Zero stands for the default: from column 7, after two blanks, the title's first letter lands
    // in column 9.
    if (settings.titleColumn == 0) settings.titleColumn = 7;
    step(4);
    writer_.attribute = item(21);
    writer_.column = roundedEntry(settings.titleColumn);
    writeDirect(console, "  " + settings.title + "  ", writer_);
    step(5);
    writer_.column = 61;
    writeDirect(console, "  " + console.readDateText() + "  ", writer_);
    step(6);
    if (settings.mode != 1) {
        step(7);
        writer_ = {22, 1, item(27)};
        writeDirect(console, rule(), writer_);
        step(8);
        const float reference = settings.pageRefs[checkedIndex(settings.pageIndex, settings.pageRefs.size())];
        if (reference != 0) {
            // Written after the rule, so it replaces part of row 22, in the pair 7 colours set at
            // the start.
            console.setCursor(22, 56);
            console.writeText("  Page Ref:");
            console.writeNumber(reference);
            console.writeText(" ");
        }
    }
    // The body's colours, pair 2, set on both sides of the cursor's move.
    step(9);
    console.setColours(item(3), item(4));
    console.setCursor(3, 1);
    console.setColours(item(3), item(4));
    // An exception earlier in the draw skips these resets.
    settings.titleColumn = 0;
    settings.mode = 0;
}

}  // namespace rvt
